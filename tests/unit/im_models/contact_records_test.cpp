/*
 * Checks how contact users and department trees are read from JSON, and how the contact state is
 * copied and groups its users. The parsing tests pass literal JSON through jsonObject() to
 * fromJson(), then compare fields or expect JsonFormatError. The state tests build their values
 * directly, so they don't depend on parsing.
 */
#include <gtest/gtest.h>

#include <QJsonObject>

#include "features/contact/models/contact_user_model.h"
#include "features/contact/models/department_model.h"
#include "features/contact/providers/contact_state.h"
#include "shared/models/json_format_error.h"
#include "tests/support/json_record.h"

namespace app {
namespace {

using testing_support::jsonObject;

// Whole-number fields accept JSON doubles and drop the fraction: 7.0 gives 7 and 3.8 gives 3, not
// 4. The empty name makes displayName() fall back to the username.
TEST(ContactUserModel, FullShapeAndDefaults) {
    const ContactUserModel u =
        ContactUserModel::fromJson(jsonObject(R"({"id": 7.0, "username": "zhang", "name": "",
        "phone": "13800000000", "avatar_url": "/a.png", "dept_id": 3.8, "dept_name": "R&D", "role_name": "Staff",
        "role_id": 2, "status": 0})"));
    EXPECT_EQ(u.id, 7);
    EXPECT_EQ(u.username, "zhang");
    EXPECT_EQ(u.displayName(), "zhang");
    EXPECT_EQ(u.phone, "13800000000");
    EXPECT_EQ(u.avatarUrl, "/a.png");
    EXPECT_EQ(u.deptId, 3);
    EXPECT_EQ(u.deptName, "R&D");
    EXPECT_EQ(u.roleName, "Staff");
    EXPECT_EQ(u.status, 0);

    // A null status counts as absent and gives the default 1, whereas the explicit 0 above is
    // kept. An absent dept_id gives 0.
    const ContactUserModel bare =
        ContactUserModel::fromJson(jsonObject(R"({"id": 1, "name": "Li", "status": null})"));
    EXPECT_EQ(bare.status, 1);
    EXPECT_EQ(bare.deptId, 0);
    EXPECT_EQ(bare.displayName(), "Li");
}

// Values are not converted between kinds: the string "7" throws although the number 7.0 is read.
TEST(ContactUserModel, WrongKindsFail) {
    for (const char* json :
         {R"({"id": "7"})", R"({"name": 5})", R"({"dept_id": "3"})", R"({"status": true})",
          R"({"role_id": "2"})", R"({"phone": 13800000000})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(ContactUserModel::fromJson(jsonObject(json)), JsonFormatError);
    }
}

TEST(ContactDepartmentModel, TreeToAnyDepth) {
    // Null children give an empty list, the same as a leaf without the key. The ids 1, 2, 4 and 8
    // form one chain four levels deep.
    const contact::DepartmentModel root =
        contact::DepartmentModel::fromJson(jsonObject(R"({"id": 1, "name": "HQ",
        "parent_id": 0, "sort": 1, "children": [
            {"id": 2, "name": "R&D", "children": [{"id": 4, "name": "Client", "children": [{"id": 8, "name": "Desk"}]}]},
            {"id": 3, "name": "Sales", "children": null}]})"));
    EXPECT_EQ(root.name, "HQ");
    ASSERT_EQ(root.children.size(), 2);
    EXPECT_EQ(root.children[0].name, "R&D");
    EXPECT_EQ(root.children[0].children[0].children[0].name, "Desk");
    EXPECT_TRUE(root.children[1].children.isEmpty());
    EXPECT_TRUE(root.contains(8));
    // The search covers only the node's own subtree, so the Sales branch doesn't find an id held
    // by its sibling.
    EXPECT_FALSE(root.children[1].contains(8));

    // The last case has its bad value inside a child: one faulty node fails the whole tree.
    for (const char* json : {R"({"parent_id": "0"})", R"({"sort": "1"})", R"({"children": {}})",
                             R"({"children": [1]})", R"({"children": [{"name": 5}]})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(contact::DepartmentModel::fromJson(jsonObject(json)), JsonFormatError);
    }
}

TEST(ContactState, CopyWithAlwaysReplacesTheError) {
    ContactState failed =
        ContactState{}.copyWith({.isLoading = false, .error = QStringLiteral("boom")});
    ASSERT_TRUE(failed.error);
    // An error that isn't passed again is cleared, even by an empty change. Code that wants to
    // keep the message must hand it to copyWith() once more.
    const ContactState synced = failed.copyWith({.myGroups = QList<ConversationModel>{}});
    EXPECT_FALSE(synced.error);
    EXPECT_FALSE(failed.copyWith({}).error);
}

TEST(ContactState, UsersByDepartmentAndUnassigned) {
    ContactState state;
    state.deptTree = {
        contact::DepartmentModel{.id = 1, .name = "HQ", .children = {{.id = 2, .name = "R&D"}}}};
    state.users = {{.id = 10, .deptId = 2},
                   {.id = 11, .deptId = 0},
                   {.id = 12, .deptId = 99},
                   {.id = 13, .deptId = 2},
                   {.id = 14, .deptId = 1}};
    // Users keep their order from state.users within a department, so 10 comes before 13. User 12,
    // with the unknown department 99, isn't merged into group 0, which holds only user 11.
    const auto byDept = state.usersByDept();
    ASSERT_EQ(byDept.value(2).size(), 2);
    EXPECT_EQ(byDept.value(2)[0].id, 10);
    EXPECT_EQ(byDept.value(2)[1].id, 13);
    EXPECT_EQ(byDept.value(0).size(), 1);
    EXPECT_TRUE(state.hasDepartment(2));
    EXPECT_FALSE(state.hasDepartment(99));

    // A user whose department the tree does not hold is still listed, with the unassigned ones.
    const QList<ContactUserModel> unassigned = state.unassignedUsers();
    ASSERT_EQ(unassigned.size(), 2);
    EXPECT_EQ(unassigned[0].id, 11);
    EXPECT_EQ(unassigned[1].id, 12);
}

}  // namespace
}  // namespace app
