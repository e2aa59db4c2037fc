/*
 * Compares, copies and groups the contact directory's data. Equality works down from whole states
 * to lists and then to single records, and it is quick where lists still share their storage,
 * which copyWith brings about by copying the state and replacing only what was set. The grouping
 * methods read deptTree and users and build a fresh result on each call.
 */
#include "features/contact/providers/contact_state.h"

#include <QSet>
#include <algorithm>

namespace app {

namespace {

void collectIds(const QList<contact::DepartmentModel>& nodes, QSet<qint64>& ids) {
    for (const contact::DepartmentModel& node : nodes) {
        ids.insert(node.id);
        collectIds(node.children, ids);
    }
}

// The records compare here, not by operators of their own: other notifiers hold them as their
// whole state and announce every selection, also an unchanged one.
bool sameUser(const ContactUserModel& a, const ContactUserModel& b) {
    return a.id == b.id && a.username == b.username && a.name == b.name && a.phone == b.phone &&
           a.avatarUrl == b.avatarUrl && a.deptId == b.deptId && a.deptName == b.deptName &&
           a.roleName == b.roleName && a.status == b.status;
}

bool sameDepartment(const contact::DepartmentModel& a, const contact::DepartmentModel& b);

template <class T, class Same>
bool sameList(const QList<T>& a, const QList<T>& b, Same same) {
    // Lists shared with the previous state are the common case.
    if (a.constData() == b.constData() && a.size() == b.size()) return true;
    // The four-iterator form also compares lengths, so a list that is a mere prefix of the other
    // counts as different.
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), same);
}

bool sameDepartment(const contact::DepartmentModel& a, const contact::DepartmentModel& b) {
    return a.id == b.id && a.name == b.name && sameList(a.children, b.children, sameDepartment);
}

bool samePreview(const std::optional<LastMessage>& a, const std::optional<LastMessage>& b) {
    // Settles the cases with a missing preview before the fields are read: both missing is equal,
    // one missing is not.
    if (!a || !b) return a.has_value() == b.has_value();
    return a->content == b->content && a->senderName == b->senderName &&
           a->createdAt == b->createdAt && a->type == b->type && a->fileName == b->fileName &&
           a->revoked == b->revoked && a->messageId == b->messageId;
}

bool sameConversation(const ConversationModel& a, const ConversationModel& b) {
    return a.id == b.id && a.type == b.type && a.name == b.name && a.avatarUrl == b.avatarUrl &&
           a.ownerId == b.ownerId && a.muteAll == b.muteAll && a.memberCount == b.memberCount &&
           a.meetingId == b.meetingId && samePreview(a.lastMsg, b.lastMsg) &&
           a.unreadCount == b.unreadCount && a.lastReadMsgId == b.lastReadMsgId &&
           a.hasAt == b.hasAt;
}

}  // namespace

bool ContactState::sameDirectoryAs(const ContactState& other) const {
    return sameList(users, other.users, sameUser) &&
           sameList(deptTree, other.deptTree, sameDepartment);
}

bool operator==(const ContactState& a, const ContactState& b) {
    return a.isLoading == b.isLoading && a.error == b.error &&
           sameList(a.myGroups, b.myGroups, sameConversation) && a.sameDirectoryAs(b);
}

ContactState ContactState::copyWith(const Changes& changes) const {
    ContactState copy = *this;
    if (changes.deptTree) copy.deptTree = *changes.deptTree;
    if (changes.users) copy.users = *changes.users;
    if (changes.myGroups) copy.myGroups = *changes.myGroups;
    if (changes.isLoading) copy.isLoading = *changes.isLoading;
    // Assigned without a check, unlike the others: copyWith({.isLoading = true}) on a state with
    // an error returns one with no error.
    copy.error = changes.error;
    return copy;
}

QHash<qint64, QList<ContactUserModel>> ContactState::usersByDept() const {
    QHash<qint64, QList<ContactUserModel>> byDept;
    // operator[] creates the empty list at a department's first user: deptIds 3, 0, 3 give two
    // users under 3 and one under 0.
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
        // With departments 1 and 2 in the tree, users with deptId 2, 0 and 9 leave the last two
        // here; 0 counts as unassigned even if the tree held such an id.
        if (user.deptId == 0 || !known.contains(user.deptId)) unassigned.append(user);
    }
    return unassigned;
}

}  // namespace app
