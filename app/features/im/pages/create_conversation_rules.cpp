/*
 * Plain functions over lists of users, with no widgets and no stored state. One pair narrows a
 * directory list by a query and splits it into labelled blocks; the rest treat a list as the
 * current pick, where identity is the user id alone and order is the order of picking. Each
 * returns a new value and leaves the caller's list as it was.
 */
#include "features/im/pages/create_conversation_rules.h"

#include <QStringList>
#include <algorithm>

namespace app::create_conversation {

namespace {
const QString kNameSeparator = QStringLiteral("\u3001");
// The key of the shared unassigned block; directory ids are positive.
constexpr qint64 kUnassignedKey = -1;
}  // namespace

QList<ContactUserModel> filterUsers(const QList<ContactUserModel>& users, const QString& query) {
    if (query.isEmpty()) return users;
    const QString q = query.toLower();
    QList<ContactUserModel> out;
    for (const ContactUserModel& u : users) {
        // Name and user name are compared lowercased on both sides, while phone and department
        // take the query as typed: "AN" finds "Dan" but not a department called "Finance".
        if (u.name.toLower().contains(q) || u.username.toLower().contains(q) ||
            u.phone.contains(query) || u.deptName.contains(query))
            out.append(u);
    }
    return out;
}

QList<DeptGroup> groupByDept(const QList<ContactUserModel>& users,
                             const std::function<bool(qint64)>& inTree,
                             const QString& unassignedLabel) {
    // keys[i] is the department behind groups[i]. The two stay in step only while groups are
    // appended, so the sort has to wait until the loop is done.
    QList<qint64> keys;
    QList<DeptGroup> groups;
    for (const ContactUserModel& u : users) {
        const bool listed = u.deptId != 0 && inTree && inTree(u.deptId);
        const qint64 key = listed ? u.deptId : kUnassignedKey;
        qsizetype index = keys.indexOf(key);
        if (index < 0) {
            keys.append(key);
            // A listed department whose first user has no department name gets the unassigned
            // label but keeps its own key, so two groups can carry the same label.
            const QString label = listed && !u.deptName.isEmpty() ? u.deptName : unassignedLabel;
            groups.append(DeptGroup{label, {}});
            index = groups.size() - 1;
        }
        groups[index].users.append(u);
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const DeptGroup& a, const DeptGroup& b) { return a.label < b.label; });
    return groups;
}

bool contains(const QList<ContactUserModel>& picked, qint64 userId) {
    return std::any_of(picked.cbegin(), picked.cend(),
                       [userId](const ContactUserModel& u) { return u.id == userId; });
}

QList<ContactUserModel> toggled(QList<ContactUserModel> picked, const ContactUserModel& user) {
    // Matching by id means a copy of the user with other fields changed still removes the picked
    // one.
    if (contains(picked, user.id))
        picked.removeIf([&user](const ContactUserModel& u) { return u.id == user.id; });
    else
        picked.append(user);
    return picked;
}

QString defaultGroupName(const QList<ContactUserModel>& picked) {
    QStringList names;
    for (const ContactUserModel& u : picked) names.append(u.displayName());
    return names.join(kNameSeparator);
}

QList<qint64> memberIds(const QList<ContactUserModel>& picked, qint64 currentUserId) {
    QList<qint64> ids;
    for (const ContactUserModel& u : picked) {
        if (u.id != currentUserId) ids.append(u.id);
    }
    return ids;
}

}  // namespace app::create_conversation
