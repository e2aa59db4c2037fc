/*
 * Tests how server JSON is turned into user, login and profile records. The shared rule is that an
 * absent or null optional member takes its default, while a member of the wrong JSON kind makes
 * the whole record fail with JsonFormatError, also when it sits in a nested record. LoginResult
 * and ProfileResult both contain a user, so a bad user fails them too. The remaining tests cover
 * the display name and copying a user with changes.
 */
#include <gtest/gtest.h>

#include <QJsonObject>
#include <functional>

#include "shared/models/json_format_error.h"
#include "shared/models/login_result.h"
#include "shared/models/profile_result.h"
#include "shared/models/user_model.h"
#include "tests/support/json_record.h"

namespace app {
namespace {

using testing_support::jsonObject;

TEST(UserModel, FullServerShape) {
    const UserModel u = UserModel::fromJson(jsonObject(R"({
        "id": 42, "username": "alice", "name": "Alice Liu", "phone": "13800000000",
        "avatar_url": "/static/avatars/42.png", "dept_id": 3, "role_id": 2, "language": "en",
        "status": 1, "last_login_at": "2024-05-06T07:08:09+08:00",
        "department": {"id": 3, "name": "R&D"}, "role": {"id": 2, "name": "Staff"}})"));
    EXPECT_EQ(u.id, 42);
    EXPECT_EQ(u.username, "alice");
    EXPECT_EQ(u.name, "Alice Liu");
    EXPECT_EQ(u.phone, "13800000000");
    EXPECT_EQ(u.avatarUrl, "/static/avatars/42.png");
    EXPECT_EQ(u.deptId, 3);
    EXPECT_EQ(u.roleId, 2);
    EXPECT_EQ(u.language, "en");
    EXPECT_EQ(u.status, 1);
    // Stops the test if there is no time, because the next lines dereference it.
    ASSERT_TRUE(u.lastLoginAt);
    EXPECT_EQ(u.lastLoginAt->timeSpec(), Qt::UTC);
    // The time is converted to UTC: 07:08:09 at +08:00 is 23:08:09 on the day before, 5 May.
    EXPECT_EQ(*u.lastLoginAt, QDateTime(QDate(2024, 5, 5), QTime(23, 8, 9), Qt::UTC));
    // An empty optional never equals a value, so a missing department fails here without being
    // dereferenced. The extra parentheses keep the macro from splitting its arguments at the comma
    // inside the braces.
    EXPECT_EQ(u.department, (DepartmentModel{.id = 3, .name = "R&D"}));
    EXPECT_EQ(u.role, (RoleModel{.id = 2, .name = "Staff"}));
}

TEST(UserModel, OnlyIdGivesDefaults) {
    const UserModel u = UserModel::fromJson(jsonObject(R"({"id": 7})"));
    EXPECT_EQ(u, (UserModel{.id = 7}));
    // Checked on its own because both sides of the comparison above carry the same default, so a
    // changed default would go unnoticed there.
    EXPECT_EQ(u.status, 1);
    EXPECT_FALSE(u.lastLoginAt);
    EXPECT_FALSE(u.department);
    EXPECT_FALSE(u.role);
}

// Even a null id is accepted, so a parsed user is no proof that the server sent an id.
TEST(UserModel, NullsCountAsAbsent) {
    const UserModel u = UserModel::fromJson(jsonObject(R"({"id": null, "name": null, "status": null,
        "last_login_at": null, "department": null, "role": null})"));
    EXPECT_EQ(u, UserModel{});
}

// Fractions are cut toward zero: 12.9 gives 12, 0.5 gives 0 and -3.7 gives -3, where rounding down
// would give -4. The last id is 2^53 + 1, which a double cannot hold, so it survives only if whole
// numbers are read as 64-bit integers. Rows without a status expect the default 1.
TEST(UserModel, NumbersKeepTheirIntegerPart) {
    struct Case {
        const char* json;
        qint64 id;
        int status;
    };
    const Case cases[] = {
        {R"({"id": 12.0, "status": 2.0})", 12, 2},
        {R"({"id": 12.9, "status": 0.5})", 12, 0},
        {R"({"id": -3.7})", -3, 1},
        {R"({"id": 9007199254740993})", 9007199254740993LL, 1},
    };
    for (const Case& c : cases) {
        const UserModel u = UserModel::fromJson(jsonObject(c.json));
        EXPECT_EQ(u.id, c.id) << c.json;
        EXPECT_EQ(u.status, c.status) << c.json;
    }
}

// Text that is not a date counts as no login time and leaves the record valid. A value that is not
// text, such as the number 5 in the next test, is an error instead.
TEST(UserModel, LastLoginTextThatDoesNotParseGivesNone) {
    EXPECT_FALSE(UserModel::fromJson(jsonObject(R"({"last_login_at": "yesterday"})")).lastLoginAt);
    EXPECT_FALSE(UserModel::fromJson(jsonObject(R"({"last_login_at": ""})")).lastLoginAt);
    EXPECT_TRUE(UserModel::fromJson(jsonObject(R"({"last_login_at": "2024-01-02T03:04:05.123Z"})"))
                    .lastLoginAt);
}

// Nothing is converted between kinds: digits in quotes are not a number, and true is not 1. The
// value 1e300 is a number, but too large for a 64-bit id, and is refused rather than clipped.
TEST(UserModel, WrongKindsFailTheRecord) {
    const char* cases[] = {
        R"({"id": "12"})",          R"({"id": true})",
        R"({"username": 5})",       R"({"name": ["a"]})",
        R"({"avatar_url": {}})",    R"({"dept_id": "3"})",
        R"({"status": "1"})",       R"({"last_login_at": 5})",
        R"({"department": "R&D"})", R"({"department": {"id": "3"}})",
        R"({"role": []})",          R"({"role": {"name": 1}})",
        R"({"id": 1e300})",
    };
    for (const char* json : cases) {
        EXPECT_THROW(UserModel::fromJson(jsonObject(json)), JsonFormatError) << json;
    }
}

TEST(UserModel, ErrorNamesTheMember) {
    try {
        UserModel::fromJson(jsonObject(R"({"phone": 138})"));
        // Reached when nothing was thrown. An exception of another type passes the catch below and
        // fails the test as well.
        FAIL() << "no error";
    } catch (const JsonFormatError& e) {
        EXPECT_EQ(e.key(), "phone");
        EXPECT_NE(std::string(e.what()).find("phone"), std::string::npos);
    }
}

// An empty name counts as not set, so the user name is shown in its place.
TEST(UserModel, DisplayNameFallsBackToUserName) {
    EXPECT_EQ((UserModel{.username = "bob"}).displayName(), "bob");
    EXPECT_EQ((UserModel{.username = "bob", .name = "Bob"}).displayName(), "Bob");
}

TEST(UserModel, CopyWithReplacesOnlyGivenFields) {
    const UserModel u = UserModel::fromJson(jsonObject(R"({"id": 5, "username": "c", "name": "C",
        "phone": "1", "avatar_url": "/a.png", "role": {"id": 1, "name": "Admin"}})"));
    const UserModel v = u.copyWith({.name = "Cee", .phone = "2"});
    EXPECT_EQ(v.name, "Cee");
    EXPECT_EQ(v.phone, "2");
    // Putting the two changed fields back must give a record equal to the first one, which shows
    // that the id, user name, avatar and role were carried over.
    EXPECT_EQ(v.copyWith({.name = "C", .phone = "1"}), u);
    EXPECT_EQ(u.copyWith({.avatarUrl = "/b.png"}).avatarUrl, "/b.png");
    EXPECT_EQ(u.name, "C");  // the original stays as it was
}

// A lifetime written as 7200.0 is accepted. An empty object is not an error either: it gives empty
// tokens and no user, so code that needs a token has to check for it after parsing.
TEST(LoginResult, ParsesTokensAndUser) {
    const LoginResult r = LoginResult::fromJson(jsonObject(R"({"access_token": "a.b.c",
        "refresh_token": "r", "expires_in": 7200.0, "user": {"id": 1, "username": "u"}})"));
    EXPECT_EQ(r.accessToken, "a.b.c");
    EXPECT_EQ(r.refreshToken, "r");
    ASSERT_TRUE(r.user);
    EXPECT_EQ(r.user->username, "u");

    const LoginResult empty = LoginResult::fromJson(QJsonObject{});
    EXPECT_TRUE(empty.accessToken.isEmpty());
    EXPECT_FALSE(empty.user);
}

TEST(LoginResult, WrongKindsFail) {
    const char* cases[] = {
        R"({"access_token": 1})", R"({"refresh_token": false})", R"({"expires_in": "7200"})",
        R"({"user": "alice"})",   R"({"user": {"id": "1"}})",
    };
    for (const char* json : cases)
        EXPECT_THROW(LoginResult::fromJson(jsonObject(json)), JsonFormatError) << json;
}

// The user is the one member present in all accepted shapes. Permissions may be absent, null or
// empty, and a permission may carry an id alone, even one written as 2.0. An exception would fail
// the test, so checking the id is enough to prove acceptance.
TEST(ProfileResult, AcceptedShapes) {
    const char* cases[] = {
        R"({"user": {"id": 3}})",
        R"({"user": {"id": 3}, "permissions": null})",
        R"({"user": {"id": 3}, "permissions": []})",
        R"({"user": {"id": 3}, "department": {"id": 1, "name": "Ops"}, "role": {"id": 2},
            "permissions": [{"id": 1, "code": "meeting.create", "name": "Create"}, {"id": 2.0}]})",
    };
    for (const char* json : cases) {
        EXPECT_EQ(ProfileResult::fromJson(jsonObject(json)).user.id, 3) << json;
    }
}

// Unlike a login result, a profile without a user, or with a null one, is refused. One bad entry
// in the permissions fails the whole profile instead of being skipped.
TEST(ProfileResult, RefusedShapes) {
    const char* cases[] = {
        R"({})",
        R"({"user": null})",
        R"({"user": []})",
        R"({"user": {"id": 3}, "department": []})",
        R"({"user": {"id": 3}, "role": {"id": "2"}})",
        R"({"user": {"id": 3}, "permissions": {}})",
        R"({"user": {"id": 3}, "permissions": [1]})",
        R"({"user": {"id": 3}, "permissions": [{"id": 1, "code": 5}]})",
        R"({"user": {"id": 3}, "permissions": [{"id": 1, "name": []}]})",
    };
    for (const char* json : cases) {
        EXPECT_THROW(ProfileResult::fromJson(jsonObject(json)), JsonFormatError) << json;
    }
}

}  // namespace
}  // namespace app
