/*
 * Checks the means by which tests steer the server: scripts that replace, alter, delay or drop
 * replies, and the log of received requests. A script is registered for a method and path before
 * the request it should affect; it can replace the handler's answer or change just part of it.
 * Once its uses are spent or the scripts are cleared, the normal handler answers again. The
 * follow-up requests in these tests check this return to normal.
 */
#include "server_fixture.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QTcpSocket>

namespace server_tests {
namespace {

using testserver::Script;

class ScriptingTest : public ServerFixture {};

struct ScriptCase {
    const char* name;
    Script script;
    int httpStatus;
    int code;
    const char* message;  // nullptr: any text
};

TEST_F(ScriptingTest, ScriptedRepliesReplaceTheHandler) {
    // A script with only an HTTP status repeats it as the envelope's code, so status(500) gives
    // 500 in both places. reply(20001) keeps HTTP 200, and withHttpStatus changes the status
    // without touching the code.
    const ScriptCase cases[] = {
        {"code and message", Script::reply(20001, "session ended"), 200, 20001, "session ended"},
        {"code without message", Script::reply(20005), 200, 20005, nullptr},
        {"http error", Script::status(500).withMessage("boom"), 500, 500, "boom"},
        {"http 401 with code", Script::reply(20002).withHttpStatus(401), 401, 20002, nullptr},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops whatever the previous case left behind, so that an unused script cannot answer for
        // this one.
        server.clearScripts();
        // Sets the limit on a copy, since the cases are const.
        server.script("POST", "/auth/login", Script(c.script).withTimes(1));
        const ApiResult scripted =
            api.post("/auth/login", {{"username", "alice"}, {"password", "demo123"}});
        EXPECT_EQ(scripted.httpStatus, c.httpStatus);
        EXPECT_EQ(scripted.code(), c.code);
        EXPECT_TRUE(scripted.messageIsText());
        if (c.message) {
            EXPECT_EQ(scripted.message(), c.message);
        }
        // The credentials are valid, so the real handler would have returned user and token data.
        EXPECT_TRUE(scripted.data().isNull()) << "the login handler did not run";

        const ApiResult next =
            api.post("/auth/login", {{"username", "alice"}, {"password", "demo123"}});
        EXPECT_EQ(next.code(), 0) << "times = 1 applies to one request only";
    }
}

TEST_F(ScriptingTest, DataAndRawBodyOverridesKeepTheHandler) {
    signInAs("alice");
    // A script without a code lets the handler run and swaps only the data. Null is a value to
    // send here, different from setting no data.
    server.script("GET", "/conversations", Script().withData(QJsonValue::Null).withTimes(1));
    const ApiResult noData = api.get("/conversations");
    EXPECT_EQ(noData.code(), 0);
    EXPECT_TRUE(noData.data().isNull());
    EXPECT_TRUE(api.get("/conversations").data().isArray());

    server.script("GET", "/configs/public",
                  Script().withData(QJsonObject{{"nav.im_enabled", false}}));
    EXPECT_EQ(api.get("/configs/public").dataObject(), (QJsonObject{{"nav.im_enabled", false}}));

    // The text is cut off in the middle of an object, so it cannot be parsed; the test compares
    // the raw body instead of the envelope.
    server.script("GET", "/auth/profile", Script().withRawBody("{\"code\":0,"));
    const ApiResult raw = api.get("/auth/profile");
    EXPECT_EQ(raw.httpStatus, 200);
    EXPECT_EQ(raw.body, "{\"code\":0,");
}

TEST_F(ScriptingTest, ScriptsMatchParamsAndApplyInOrder) {
    signInAs("alice");
    // The first matching script with uses left wins. Calls one and two use up the "*" script, even
    // with different ids, call three gets 50000, and call four reaches the handler.
    server.script("*", "/conversations/{id}/messages", Script::reply(20002).withTimes(2));
    server.script("GET", "/conversations/{id}/messages",
                  Script::reply(50000, "later").withTimes(1));
    EXPECT_EQ(api.get("/conversations/1/messages").code(), 20002);
    EXPECT_EQ(api.get("/conversations/2/messages").code(), 20002);
    EXPECT_EQ(api.get("/conversations/1/messages").code(), 50000);
    EXPECT_EQ(api.get("/conversations/1/messages").code(), 0);
    EXPECT_EQ(api.get("/conversations").code(), 0) << "other paths are untouched";
    // Counting by pattern covers all four requests; the literal path leaves out the one for
    // conversation 2 and gives 3.
    EXPECT_EQ(server.requestCount("GET", "/conversations/{id}/messages"), 4);
    EXPECT_EQ(server.requestCount("*", "/conversations/1/messages"), 3);
}

TEST_F(ScriptingTest, DelayHoldsTheReply) {
    constexpr int kDelayMs = 400;
    server.script("GET", "/configs/public", Script::delay(kDelayMs).withTimes(1));
    QElapsedTimer timer;
    timer.start();
    const ApiResult r = api.get("/configs/public");
    EXPECT_GE(timer.elapsed(), kDelayMs);
    EXPECT_EQ(r.code(), 0);
    // The value comes from the normal handler: a delay postpones its answer but does not replace
    // it.
    EXPECT_EQ(r.dataObject().value("nav.im_enabled").toString(), "1");
}

TEST_F(ScriptingTest, DelayedReplyToAClosedConnectionIsDropped) {
    server.script("GET", "/configs/public", Script::delay(300).withTimes(1));
    // A bare socket is used so that the test can hang up at a chosen moment, while ApiClient would
    // wait for the reply.
    QTcpSocket impatient;
    impatient.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(impatient.waitForConnected(5000));
    impatient.write("GET /api/v1/configs/public HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // Hanging up earlier could mean that the server never saw the request, and no delayed reply
    // would be pending.
    ASSERT_TRUE(testing_support::waitUntil(
        [&] { return server.requestCount("GET", "/configs/public") == 1; }));
    impatient.abort();  // gone before the reply is due
    // The wait of 500 ms outlasts the delay of 300 ms, so the reply falls due while its connection
    // is already gone.
    QTest::qWait(500);
    EXPECT_EQ(api.get("/configs/public").code(), 0) << "the server survived";
}

TEST_F(ScriptingTest, DropClosesWithoutAnswer) {
    server.script("POST", "/auth/refresh", Script::dropConnection());
    const ApiResult r = api.post("/auth/refresh", {{"refresh_token", "x"}});
    EXPECT_NE(r.error, QNetworkReply::NoError);
    // No status line ever arrived, so the status attribute is missing and converts to 0.
    EXPECT_EQ(r.httpStatus, 0);
    // At least one, not exactly one, because the network layer may send the request again after a
    // lost connection.
    EXPECT_GE(server.requestCount("POST", "/auth/refresh"), 1);

    // The drop script has no use limit and must be cleared before the handler can answer; it then
    // refuses the unknown token with 20008.
    server.clearScripts();
    EXPECT_EQ(api.post("/auth/refresh", {{"refresh_token", "x"}}).code(), 20008);
}

TEST_F(ScriptingTest, RequestLogKeepsHeadersAndBodies) {
    signInAs("alice");
    api.send("PATCH", "/conversations/2/mute-all", {{"mute_all", 1}});
    ASSERT_FALSE(server.requests().isEmpty());
    const testserver::RestRequest& last = server.requests().last();
    EXPECT_EQ(last.method, "PATCH");
    EXPECT_EQ(last.path, "/api/v1/conversations/2/mute-all");
    // The lower-case name finds the header that ApiClient sent as "Authorization".
    EXPECT_TRUE(last.header("authorization").startsWith("Bearer "));
    // The exact comparison works because callJson sends compact JSON and there is only one key.
    EXPECT_EQ(last.body, "{\"mute_all\":1}");
    EXPECT_TRUE(server.store().conversation(2)->muteAll);

    EXPECT_EQ(
        testing_support::await(api.call("GET", "/conversations/1/messages?page=2&before_id=9"))
            .code(),
        0);
    // The log keeps the query apart from the path, already split into named items.
    EXPECT_EQ(server.requests().last().query.queryItemValue("before_id"), "9");
}

}  // namespace
}  // namespace server_tests
