/*
 * Checks sign-in, token handling and edits of one's own account over REST. Most tests log in
 * through the API, read the tokens from the data object and use them in later calls, so the token
 * held by the shared api client decides who is asking. Failures are told apart by the code in the
 * envelope, since the HTTP status normally stays 200. Within a test the order of calls matters,
 * because refreshes, logouts and password changes alter what the server accepts next.
 */
#include "server_fixture.h"

#include "tests/server/jwt.h"

#include <QDateTime>

namespace server_tests {
namespace {

using testserver::Jwt;

class AuthTest : public ServerFixture {};

struct LoginCase {
    const char* username;
    const char* password;
    // 0 stands for a successful login and selects the token checks; with other codes the test
    // expects null data and a non-empty message.
    int code;
};

TEST_F(AuthTest, LoginChecksTheCredentials) {
    // A wrong password and an unknown user give the same code, 20003, so the reply does not reveal
    // which names exist. Empty fields are refused as bad input with 10001 instead.
    const LoginCase cases[] = {
        {"alice", "demo123", 0},
        {"张伟", "demo123", 20003},  // the display name is not the username
        {"zhangwei", "demo123", 0},
        {"alice", "demo1234", 20003},
        {"alice", "DEMO123", 20003},
        {"nobody", "demo123", 20003},
        {"", "", 10001},
    };
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(std::string(c.username) + " / " + c.password);
        const ApiResult r = api.post("/auth/login", {{"username", QString::fromUtf8(c.username)},
                                                     {"password", QString::fromUtf8(c.password)}});
        EXPECT_EQ(r.httpStatus, 200);
        EXPECT_EQ(r.code(), c.code);
        EXPECT_TRUE(r.messageIsText());
        if (c.code == 0) {
            EXPECT_EQ(r.dataObject().value("user").toObject().value("username").toString(),
                      QString::fromUtf8(c.username));
            EXPECT_FALSE(r.dataObject().value("access_token").toString().isEmpty());
            EXPECT_FALSE(r.dataObject().value("refresh_token").toString().isEmpty());
        } else {
            EXPECT_TRUE(r.data().isNull());
            EXPECT_FALSE(r.message().isEmpty());
        }
    }
}

TEST_F(AuthTest, AccessTokenIsAJwtWithTheConfiguredLifetime) {
    server.setAccessTokenLifetime(60);  // inside the client's 90 s pre-connect refresh window
    const ApiResult r = api.post("/auth/login", {{"username", "alice"}, {"password", "demo123"}});
    const QString token = r.dataObject().value("access_token").toString();
    // Two dots separate the three parts of a signed JWT: header, payload and signature.
    ASSERT_EQ(token.count('.'), 2);
    const auto payload = Jwt::decodePayload(token);
    ASSERT_TRUE(payload);
    EXPECT_TRUE(payload->value("exp").isDouble());
    // Whole seconds are compared: a check in the same second as the login gives 60, one second
    // later 59. The lower bound leaves a slow run about ten seconds, and the upper one catches a
    // token that lives longer than configured.
    const qint64 remaining =
        qint64(payload->value("exp").toDouble()) - QDateTime::currentSecsSinceEpoch();
    EXPECT_GT(remaining, 50);
    EXPECT_LE(remaining, 60);
    EXPECT_EQ(payload->value("typ").toString(), "access");
    EXPECT_EQ(payload->value("sub").toString(), QString::number(idOf("alice")));
    EXPECT_EQ(r.dataObject().value("expires_in").toInt(), 60);
}

TEST_F(AuthTest, ProtectedCallsWithoutAValidBearerGet20002) {
    const QString good = tokenFor("alice");
    QString tampered = good;
    // Changes the last but one character because the final character of base64url text can hold
    // unused bits, so a change there might decode to the same signature. Swapping between 'A' and
    // 'B' makes sure that the character really differs.
    tampered[tampered.size() - 2] = tampered[tampered.size() - 2] == 'A' ? 'B' : 'A';
    // A lifetime of -1 puts the expiry of tokens issued from now on in the past. The good token
    // was issued before this line and stays valid, which the check after the loop relies on.
    server.setAccessTokenLifetime(-1);
    const QString expired = tokenFor("alice");
    // Signed by another server: a different random key.
    testserver::TestServer other;
    const QString foreign = other.issueTokens(idOf("alice")).accessToken;

    const std::pair<const char*, QString> cases[] = {
        {"none", QString()},  {"garbage", "not-a-token"}, {"tampered", tampered},
        {"expired", expired}, {"foreign key", foreign},
    };
    for (const auto& [name, token] : cases) {
        SCOPED_TRACE(name);
        // For the "none" case the token is empty, and ApiClient then sends no Authorization header
        // at all.
        api.setToken(token);
        const ApiResult r = api.get("/auth/profile");
        EXPECT_EQ(r.httpStatus, 200);
        EXPECT_EQ(r.code(), 20002);
        EXPECT_TRUE(r.messageIsText());
    }
    api.setToken(good);
    EXPECT_EQ(api.get("/auth/profile").code(), 0);

    // Only the HTTP status changes with this setting; the envelope still carries 20002, so a
    // client can rely on the code in both modes.
    server.setUnauthorizedHttpStatus(401);
    api.setToken(expired);
    const ApiResult r = api.get("/conversations");
    EXPECT_EQ(r.httpStatus, 401);
    EXPECT_EQ(r.code(), 20002);
}

TEST_F(AuthTest, RefreshRotatesBothTokens) {
    const ApiResult login = api.post("/auth/login", {{"username", "bob"}, {"password", "demo123"}});
    const QString oldAccess = login.dataObject().value("access_token").toString();
    const QString oldRefresh = login.dataObject().value("refresh_token").toString();

    const ApiResult refreshed = api.post("/auth/refresh", {{"refresh_token", oldRefresh}});
    ASSERT_EQ(refreshed.code(), 0);
    const QString newAccess = refreshed.dataObject().value("access_token").toString();
    const QString newRefresh = refreshed.dataObject().value("refresh_token").toString();
    EXPECT_FALSE(newAccess.isEmpty());
    // Login and refresh can fall within the same second, so the two tokens must differ by more
    // than times counted in seconds.
    EXPECT_NE(newAccess, oldAccess);
    EXPECT_NE(newRefresh, oldRefresh);

    EXPECT_NE(api.post("/auth/refresh", {{"refresh_token", oldRefresh}}).code(), 0)
        << "a refresh token works once";
    EXPECT_NE(api.post("/auth/refresh", {{"refresh_token", ""}}).code(), 0);

    api.setToken(newAccess);
    const ApiResult profile = api.get("/auth/profile");
    ASSERT_EQ(profile.code(), 0);
    EXPECT_EQ(profile.dataObject().value("user").toObject().value("username").toString(), "bob");
    EXPECT_EQ(profile.dataObject().value("department").toObject().value("id").toInt(),
              profile.dataObject().value("user").toObject().value("dept_id").toInt());
    // Counts the successful refresh, the reuse of the old token and the empty token: rejected
    // requests are counted too. The refresh after logout comes later and is not included.
    EXPECT_EQ(server.requestCount("POST", "/auth/refresh"), 3);

    EXPECT_EQ(api.post("/auth/logout", {}).code(), 0);
    EXPECT_NE(api.post("/auth/refresh", {{"refresh_token", newRefresh}}).code(), 0)
        << "logout ends the refresh token";
}

TEST_F(AuthTest, PasswordChangeNeedsTheOldPassword) {
    signInAs("lina");
    // The two refused changes come first and must leave demo123 in force; otherwise the third
    // change, which gives demo123 as the old password, would fail with 20007.
    EXPECT_EQ(
        api.send("PUT", "/auth/password", {{"old_password", "wrong"}, {"new_password", "secret99"}})
            .code(),
        20007);
    EXPECT_EQ(
        api.send("PUT", "/auth/password", {{"old_password", "demo123"}, {"new_password", "short"}})
            .code(),
        10001);
    EXPECT_EQ(api.send("PUT", "/auth/password",
                       {{"old_password", "demo123"}, {"new_password", "secret99"}})
                  .code(),
              0);
    // Logging in with both passwords shows that the new one replaced the old one instead of being
    // accepted beside it.
    EXPECT_EQ(api.post("/auth/login", {{"username", "lina"}, {"password", "demo123"}}).code(),
              20003);
    EXPECT_EQ(api.post("/auth/login", {{"username", "lina"}, {"password", "secret99"}}).code(), 0);
}

TEST_F(AuthTest, ProfileEditsApplyOnlyToOneself) {
    signInAs("alice");
    const qint64 alice = idOf("alice");
    const ApiResult edited = api.send("PUT", QStringLiteral("/users/%1").arg(alice),
                                      {{"name", "Alice W."}, {"phone", "123"}});
    ASSERT_EQ(edited.code(), 0);
    EXPECT_EQ(
        api.get("/auth/profile").dataObject().value("user").toObject().value("name").toString(),
        "Alice W.");
    EXPECT_EQ(api.send("PUT", QStringLiteral("/users/%1").arg(idOf("bob")), {{"name", "x"}}).code(),
              10003);
    EXPECT_EQ(api.send("PUT", "/auth/language", {{"language", "fr"}}).code(), 0);
    // Reads the store directly to show that the language was saved, not just accepted. The unknown
    // "xx" that follows is refused as bad input.
    EXPECT_EQ(server.store().user(alice)->language, "fr");
    EXPECT_EQ(api.send("PUT", "/auth/language", {{"language", "xx"}}).code(), 10001);
}

}  // namespace
}  // namespace server_tests
