#include "features/contact/providers/contact_state.h"

#include <QSet>

namespace app {

namespace {

void collectIds(const QList<contact::DepartmentModel>& nodes, QSet<qint64>& ids) {
    for (const contact::DepartmentModel& node : nodes) {
        ids.insert(node.id);
        collectIds(node.children, ids);
    }
}

}  // namespace

ContactState ContactState::copyWith(const Changes& changes) const {
    ContactState copy = *this;
    if (changes.deptTree) copy.deptTree = *changes.deptTree;
    if (changes.users) copy.users = *changes.users;
    if (changes.myGroups) copy.myGroups = *changes.myGroups;
    if (changes.isLoading) copy.isLoading = *changes.isLoading;
    copy.error = changes.error;
    return copy;
}

QHash<qint64, QList<ContactUserModel>> ContactState::usersByDept() const {
    QHash<qint64, QList<ContactUserModel>> byDept;
    for (const ContactUserModel& user : users) byDept[user.deptId].append(user);
    return byDept;
}

bool ContactState::hasDepartment(qint64 deptId) const {
    for (const contact::DepartmentModel& node : deptTree) {
        if (node.contains(deptId)) return true;
    }
    return false;
}

QList<ContactUserModel> ContactState::unassignedUsers() const {
    QSet<qint64> known;
    collectIds(deptTree, known);
    QList<ContactUserModel> unassigned;
    for (const ContactUserModel& user : users) {
        if (user.deptId == 0 || !known.contains(user.deptId)) unassigned.append(user);
    }
    return unassigned;
}

}  // namespace app
