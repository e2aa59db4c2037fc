#pragma once

#include <QList>
#include <QString>

#include "features/contact/providers/contact_state.h"

namespace app::contact_sections {

// The key of the unassigned section's open flag in the wide directory.
inline constexpr auto kUnassignedKey = "__unassigned__";

// Users of one top-level department's whole subtree, or of no known department.
struct DeptSection {
    QString name;  // the department's name; empty for the unassigned section
    bool unassigned = false;
    QList<ContactUserModel> users;
};

// The department's own users in list order, then each child's, depth first; each user once.
QList<ContactUserModel> collectDeptUsers(const contact::DepartmentModel& dept,
                                         const QHash<qint64, QList<ContactUserModel>>& byDept);

// The contacts screen: top-level departments with at least one user in their subtree, in tree
// order, then, when there are any, the users under no department of the tree.
QList<DeptSection> narrowSections(const ContactState& state);

// The wide directory: every top-level department, also without users, then the unassigned
// section when it is not empty.
QList<DeptSection> wideSections(const ContactState& state);

// Groups whose name contains |query| as typed (case counts).
QList<ConversationModel> matchingGroups(const QList<ConversationModel>& groups,
                                        const QString& query);

// Whether |a| and |b| list the same groups in the same order with the same name, picture and
// member count: all a group row shows.
bool sameGroupRows(const QList<ConversationModel>& a, const QList<ConversationModel>& b);

// The generations of what a screen's directory rows show: raised when the directory, or what the
// group rows show, changes, so that rows keyed by them are built again and the others kept.
struct RowGenerations {
    quint64 directory = 0;
    quint64 groups = 0;
    // Raises what the change from |previous| to |next| touches; true when it raised any.
    bool follow(const ContactState& previous, const ContactState& next);
};

// The group of |groups| with the id of |shown| as it is now; |shown| when it is gone. A copy, so
// that it stays whatever its receiver changes.
ConversationModel currentGroup(const QList<ConversationModel>& groups,
                               const ConversationModel& shown);

// The group conversations of |conversations|, in their order.
QList<ConversationModel> groupsOf(const QList<ConversationModel>& conversations);

}  // namespace app::contact_sections
