/*
 * Groups directory users by top-level department and works out what differs between two contact
 * states. The narrow and wide views share one builder and part only on whether departments without
 * users stay. RowGenerations turns state differences into counters that screens mix into their row
 * keys. Lists and records are returned as copies, so they stay usable when the state moves on.
 */
#include "features/contact/pages/contact_sections.h"

#include <QSet>
#include <algorithm>

namespace app::contact_sections {

namespace {

// |seen| runs through the whole recursion, so a repeated user stays at the first place met: a
// department with users 1 and 2 and a child with 2 and 3 gives 1, 2, 3. A department missing from
// |byDept| yields an empty list and adds nobody.
void collectInto(const contact::DepartmentModel& dept,
                 const QHash<qint64, QList<ContactUserModel>>& byDept, QSet<qint64>& seen,
                 QList<ContactUserModel>& out) {
    for (const ContactUserModel& u : byDept.value(dept.id)) {
        if (seen.contains(u.id)) continue;
        seen.insert(u.id);
        out.append(u);
    }
    for (const contact::DepartmentModel& child : dept.children)
        collectInto(child, byDept, seen, out);
}

QList<DeptSection> sections(const ContactState& state, bool keepEmpty) {
    const QHash<qint64, QList<ContactUserModel>> byDept = state.usersByDept();
    QList<DeptSection> out;
    for (const contact::DepartmentModel& dept : state.deptTree) {
        QList<ContactUserModel> users = collectDeptUsers(dept, byDept);
        if (users.isEmpty() && !keepEmpty) continue;
        out.append({.name = dept.name, .unassigned = false, .users = std::move(users)});
    }
    // Nobody drops out of the directory: a department the tree does not hold counts as none.
    QList<ContactUserModel> unassigned = state.unassignedUsers();
    if (!unassigned.isEmpty())
        out.append({.name = QString(), .unassigned = true, .users = std::move(unassigned)});
    return out;
}

}  // namespace

QList<ContactUserModel> collectDeptUsers(const contact::DepartmentModel& dept,
                                         const QHash<qint64, QList<ContactUserModel>>& byDept) {
    // A new set for each call: users are made unique within one section, not across sections.
    QSet<qint64> seen;
    QList<ContactUserModel> out;
    collectInto(dept, byDept, seen, out);
    return out;
}

QList<DeptSection> narrowSections(const ContactState& state) {
    return sections(state, false);
}

QList<DeptSection> wideSections(const ContactState& state) {
    return sections(state, true);
}

QList<ConversationModel> matchingGroups(const QList<ConversationModel>& groups,
                                        const QString& query) {
    QList<ConversationModel> out;
    for (const ConversationModel& g : groups) {
        if (g.name.contains(query, Qt::CaseSensitive)) out.append(g);
    }
    return out;
}

bool sameGroupRows(const QList<ConversationModel>& a, const QList<ConversationModel>& b) {
    // Given both end iterators, std::equal returns false for lists of different length instead of
    // reading past the shorter one.
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const ConversationModel& x, const ConversationModel& y) {
                          return x.id == y.id && x.type == y.type && x.name == y.name &&
                                 x.avatarUrl == y.avatarUrl && x.memberCount == y.memberCount;
                      });
}

// The counters move independently, and one change can raise both. From 4 and 2, a new member count
// in a group gives 4 and 3 and returns true, while a new unread count alone leaves both and
// returns false.
bool RowGenerations::follow(const ContactState& previous, const ContactState& next) {
    const bool directoryChanged = !previous.sameDirectoryAs(next);
    const bool groupsChanged = !sameGroupRows(previous.myGroups, next.myGroups);
    directory += directoryChanged ? 1 : 0;
    groups += groupsChanged ? 1 : 0;
    return directoryChanged || groupsChanged;
}

ConversationModel currentGroup(const QList<ConversationModel>& groups,
                               const ConversationModel& shown) {
    for (const ConversationModel& g : groups) {
        if (g.id == shown.id) return g;
    }
    return shown;
}

QList<ConversationModel> groupsOf(const QList<ConversationModel>& conversations) {
    QList<ConversationModel> out;
    for (const ConversationModel& c : conversations) {
        if (c.type == conversation_type::kGroup) out.append(c);
    }
    return out;
}

}  // namespace app::contact_sections
