/*
 * Checks the two halves of choosing whom to share a recording with: filters that narrow lists of
 * users and groups by a typed query, and a selection that collects ticked ids and hands them over
 * with a message. The filters work on plain lists and hold no state, while the selection changes
 * with each toggle and is read through its result.
 */
#include <gtest/gtest.h>

#include "features/meeting/widgets/recordings/recording_share_selection.h"

namespace app {
namespace {

ContactUserModel user(qint64 id, const char* name, const char* phone, const char* dept) {
    ContactUserModel u;
    u.id = id;
    u.name = QString::fromUtf8(name);
    u.phone = QString::fromLatin1(phone);
    u.deptName = QString::fromUtf8(dept);
    return u;
}

ConversationModel group(qint64 id, const char* name) {
    ConversationModel g;
    g.id = id;
    g.name = QString::fromUtf8(name);
    return g;
}

// Reduces users to their ids, so one list comparison checks both who matched and in which order.
QList<qint64> idsOf(const QList<ContactUserModel>& users) {
    QList<qint64> ids;
    for (const auto& u : users) ids.append(u.id);
    return ids;
}

TEST(RecordingShareFilters, MatchNamesAndDepartmentsInAnyCaseAndPhonesAsStored) {
    const QList<ContactUserModel> users{
        user(1, "Alice Chen", "13800001111", "Research"),
        user(2, "Bob Li", "1390000X222", "Sales"),
        user(3, "王芳", "", "市场部 Marketing"),
    };
    struct Case {
        const char* query;
        QList<qint64> ids;
    };
    // An empty query keeps everyone. "X222" becomes "x222" and so misses the stored "1390000X222",
    // while "0000" is found in the phones of users 1 and 2.
    const Case cases[] = {
        {"", {1, 2, 3}},    {"ALICE", {1}}, {"B L", {2}},  // inside the name, not only at its start
        {"SEARCH", {1}},                                   // department, any case
        {"marketing", {3}}, {"王", {3}},    {"0000", {1, 2}},  // phone digits
        {"X222", {}},  // the query is lower-cased, the phone is not
        {"x222", {}},       {"nobody", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(RecordingShareSelection::filterUsers(users, QString::fromUtf8(c.query))),
                  c.ids)
            << c.query;

    const QList<ConversationModel> groups{group(10, "Team Alpha"), group(11, "项目组"),
                                          group(12, "alpha beta")};
    struct GroupCase {
        const char* query;
        QList<qint64> ids;
    };
    // Matches keep the order of the input list, so "ALPHA" gives 10 before 12.
    const GroupCase groupCases[] = {
        {"", {10, 11, 12}}, {"ALPHA", {10, 12}}, {"项目", {11}}, {"gamma", {}}};
    for (const GroupCase& c : groupCases) {
        QList<qint64> ids;
        for (const auto& g :
             RecordingShareSelection::filterGroups(groups, QString::fromUtf8(c.query)))
            ids.append(g.id);
        EXPECT_EQ(ids, c.ids) << c.query;
    }
}

TEST(RecordingShareSelection, KeepsTheTickingOrderPerKind) {
    struct Case {
        const char* name;
        QList<std::pair<char, qint64>> taps;  // 'u' user, 'g' group
        QList<qint64> users;
        QList<qint64> groups;
    };
    // In the second case the user list goes 1, then 1 2, then 2 once 1 is unticked, then 2 1.
    // Users and groups are kept apart, so id 7 can be ticked as both.
    const Case cases[] = {
        {"two users, one group", {{'u', 3}, {'g', 10}, {'u', 1}}, {3, 1}, {10}},
        {"untick and tick again moves to the end",
         {{'u', 1}, {'u', 2}, {'u', 1}, {'u', 1}},
         {2, 1},
         {}},
        {"untick all", {{'g', 10}, {'g', 10}}, {}, {}},
        {"same id as user and group stays apart", {{'u', 7}, {'g', 7}}, {7}, {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingShareSelection s;
        // A tap toggles: the first adds the id, the next removes it. Any kind other than 'u'
        // counts as a group.
        for (const auto& [kind, id] : c.taps) kind == 'u' ? s.toggleUser(id) : s.toggleGroup(id);
        const RecordingShareResult r = s.result(QString());
        EXPECT_EQ(r.userIds, c.users);
        EXPECT_EQ(r.groupIds, c.groups);
        EXPECT_EQ(s.count(), c.users.size() + c.groups.size());
        EXPECT_EQ(r.isEmpty(), c.users.isEmpty() && c.groups.isEmpty());
    }
}

TEST(RecordingShareSelection, TrimsTheMessage) {
    RecordingShareSelection s;
    s.toggleUser(1);
    // Qt treats null and empty strings as equal here, so either passes for a message of only
    // whitespace.
    EXPECT_EQ(s.result(QStringLiteral("   \n\t ")).message, QString());
    // Only the ends are trimmed; the spaces between the words stay.
    EXPECT_EQ(s.result(QStringLiteral("  see the demo \n")).message,
              QStringLiteral("see the demo"));
}

}  // namespace
}  // namespace app
