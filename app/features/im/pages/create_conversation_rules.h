#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "features/contact/models/contact_user_model.h"

namespace app::create_conversation {

// One department block of the picker.
struct DeptGroup {
    QString label;
    QList<ContactUserModel> users;
};

// The users matching |query| (already trimmed), in their order: name or user name containing it
// in any case, or phone or department name containing it as typed. An empty query keeps all.
QList<ContactUserModel> filterUsers(const QList<ContactUserModel>& users, const QString& query);

// |users| by department, ordered by label (plain code-unit order, ties in order met). A group's
// label is the department name of its first user, or |unassignedLabel| when that is empty. Users
// whose department is none or not in the tree (|inTree| false) share one |unassignedLabel| group,
// so that nobody drops out of the picker.
QList<DeptGroup> groupByDept(const QList<ContactUserModel>& users,
                             const std::function<bool(qint64 deptId)>& inTree,
                             const QString& unassignedLabel);

// |picked| without every user of |user|'s id when one is there, else with |user| appended.
QList<ContactUserModel> toggled(QList<ContactUserModel> picked, const ContactUserModel& user);
bool contains(const QList<ContactUserModel>& picked, qint64 userId);

// The picked users' shown names in pick order, joined by "、".
QString defaultGroupName(const QList<ContactUserModel>& picked);
// The picked users' ids other than |currentUserId|, in pick order.
QList<qint64> memberIds(const QList<ContactUserModel>& picked, qint64 currentUserId);

}  // namespace app::create_conversation
