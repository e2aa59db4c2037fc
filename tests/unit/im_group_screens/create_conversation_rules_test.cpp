/*
 * Checks the rules behind the create-conversation screen: filtering the directory, grouping users
 * by department, toggling picks, and deriving the default name and member ids of the request. The
 * functions work on plain contact values, so the cases need no window, server or application
 * state. One three-person directory feeds the filter, selection and request cases, while the
 * grouping cases build their own users and pass the department tree in as a predicate. Results are
 * mostly compared as id lists, which checks the order as well as the content.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "features/im/pages/create_conversation_rules.h"

namespace app::create_conversation {
namespace {

ContactUserModel user(qint64 id, const char* name, const char* username, qint64 deptId = 0,
                      const char* deptName = "", const char* phone = "") {
    // Designated initializers must follow the order in which the struct declares its fields, so
    // reordering them in ContactUserModel breaks this helper.
    return ContactUserModel{.id = id,
                            .username = QString::fromUtf8(username),
                            .name = QString::fromUtf8(name),
                            .phone = QString::fromUtf8(phone),
                            .deptId = deptId,
                            .deptName = QString::fromUtf8(deptName)};
}

// Keeps the order and any duplicates, so comparing two id lists also checks sorting and repeated
// entries.
QList<qint64> idsOf(const QList<ContactUserModel>& users) {
    QList<qint64> ids;
    for (const ContactUserModel& u : users) ids.append(u.id);
    return ids;
}

// The tests pick entries by position, so new ones belong at the end, and the empty query's
// expected ids grow with them. The second user has no name, which leaves the user name as the text
// to match and to show.
const QList<ContactUserModel> kDirectory{
    user(1, "Alice Wong", "alice", 10, "Sales", "13800001111"),
    user(2, "", "Bob", 20, "Research", "13900002222"),
    user(3, "Carol", "carol", 10, "Sales", "13700003333"),
};

TEST(CreateConversationFilter, MatchesNamesInAnyCaseButPhoneAndDepartmentAsTyped) {
    struct Case {
        const char* query;
        QList<qint64> expected;
    };
    const Case cases[] = {
        {"", {1, 2, 3}},
        {"WONG", {1}},          // name, any case
        {"bob", {2}},           // user name, any case
        {"0002", {2}},          // part of a phone number
        {"Sales", {1, 3}},      // department as typed
        {"sales", {}},          // department in another case does not match
        {"Research", {2}},
        {"nobody", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(idsOf(filterUsers(kDirectory, QString::fromUtf8(c.query))), c.expected)
            << c.query;
    }
}

QStringList labelsOf(const QList<DeptGroup>& groups) {
    QStringList labels;
    for (const DeptGroup& g : groups) labels.append(g.label);
    return labels;
}

TEST(CreateConversationGrouping, GroupsByDepartmentOrderedByLabel) {
    // Accepts all the department ids used below, so being outside the tree plays no part here;
    // user 5 ends up unassigned because department 40 has an empty name.
    const auto inTree = [](qint64 id) { return id == 10 || id == 20 || id == 30 || id == 40; };
    const QList<ContactUserModel> users{
        user(1, "A", "a", 20, "Research"), user(2, "B", "b", 10, "Sales"),
        user(3, "C", "c", 20, "Research"), user(4, "D", "d", 30, "Sales"),
        user(5, "E", "e", 40, ""),
    };
    // Grouping goes by department id and sorting by label. Users 1 and 3 share id 20 and form one
    // block although they are not adjacent, while ids 10 and 30 share a label and stay apart, with
    // user 2's block before user 4's.
    const QList<DeptGroup> groups = groupByDept(users, inTree, QStringLiteral("Unassigned"));
    // Two departments called "Sales" stay two blocks; a department without a name is unassigned.
    EXPECT_EQ(labelsOf(groups), (QStringList{"Research", "Sales", "Sales", "Unassigned"}));
    EXPECT_EQ(idsOf(groups[0].users), (QList<qint64>{1, 3}));
    EXPECT_EQ(idsOf(groups[1].users), (QList<qint64>{2}));
    EXPECT_EQ(idsOf(groups[2].users), (QList<qint64>{4}));
    EXPECT_EQ(idsOf(groups[3].users), (QList<qint64>{5}));
}

TEST(CreateConversationGrouping, UsersOutsideTheTreeAreListedAsUnassigned) {
    const auto inTree = [](qint64 id) { return id == 10; };
    const QList<ContactUserModel> users{
        user(1, "A", "a", 10, "Sales"),
        user(2, "B", "b", 99, "Gone"),  // department no longer in the tree
        user(3, "C", "c", 0, ""),       // no department at all
    };
    const QList<DeptGroup> groups = groupByDept(users, inTree, QStringLiteral("Unassigned"));
    // Stops here if the number of blocks is wrong, because the next line indexes the second one.
    // Ids 99 and 0 fail the predicate for different reasons yet share a single block.
    ASSERT_EQ(labelsOf(groups), (QStringList{"Sales", "Unassigned"}));
    EXPECT_EQ(idsOf(groups[1].users), (QList<qint64>{2, 3}));
    // Without users there is no block at all, not even an empty unassigned one.
    EXPECT_TRUE(groupByDept({}, inTree, QStringLiteral("Unassigned")).isEmpty());
}

TEST(CreateConversationSelection, ToggleAddsInPickOrderAndRemovesEveryCopy) {
    QList<ContactUserModel> picked;
    picked = toggled(picked, kDirectory[2]);
    picked = toggled(picked, kDirectory[0]);
    EXPECT_EQ(idsOf(picked), (QList<qint64>{3, 1}));
    picked.append(kDirectory[2]);  // a stray duplicate goes with the rest
    // The list is 3, 1, 3 at this point. User 3 is present, so the toggle removes instead of
    // adding, and both copies go.
    picked = toggled(picked, kDirectory[2]);
    EXPECT_EQ(idsOf(picked), (QList<qint64>{1}));
    EXPECT_TRUE(contains(picked, 1));
    EXPECT_FALSE(contains(picked, 3));
}

// Names are joined with the ideographic comma U+3001 in pick order, and a user without a name
// contributes the user name. With user 1 signed in, the picks 3, 2, 1 give the member ids 3, 2;
// with 0 no pick matches, so none is dropped.
TEST(CreateConversationRequest, DefaultNameAndMemberIdsFollowPickOrder) {
    struct Case {
        QList<ContactUserModel> picked;
        qint64 me;
        const char* name;
        QList<qint64> memberIds;
    };
    const Case cases[] = {
        // The signed-in user's own name is part of the default name but not of the members.
        {{kDirectory[0], kDirectory[1]}, 1, "Alice Wong\u3001Bob", {2}},
        {{kDirectory[2], kDirectory[1], kDirectory[0]}, 1, "Carol\u3001Bob\u3001Alice Wong", {3, 2}},
        // Nobody signed in: every pick is a member.
        {{kDirectory[1], kDirectory[2]}, 0, "Bob\u3001Carol", {2, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(defaultGroupName(c.picked), QString::fromUtf8(c.name));
        EXPECT_EQ(memberIds(c.picked, c.me), c.memberIds) << c.name;
    }
}

}  // namespace
}  // namespace app::create_conversation
