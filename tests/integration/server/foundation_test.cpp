/*
 * Proves that the basic parts work together before the other tests build on them: a scripted REST
 * answer reaches ApiClient, and a message sent over a WebSocket comes back through the server.
 */
#include "server_fixture.h"
#include "ws_test_client.h"

namespace server_tests {
namespace {

class FoundationTest : public ServerFixture {};

// The smallest end-to-end path: one scripted REST reply and one WebSocket round trip.
TEST_F(FoundationTest, ScriptedReplyAndEchoedMessage) {
    server.script("GET", "/configs/public",
                  testserver::Script().withData(QJsonObject{{"hello", "world"}}).withTimes(1));
    const ApiResult reply = api.get("/configs/public");
    EXPECT_EQ(reply.httpStatus, 200);
    EXPECT_EQ(reply.code(), 0);
    EXPECT_EQ(reply.message(), "success");
    EXPECT_EQ(reply.dataObject().value("hello").toString(), "world");

    WsTestClient ws;
    ASSERT_TRUE(ws.open(server.hostWithPort(), tokenFor("alice")));
    // Uses the direct chat between alice and bob that the fixture's data already holds.
    const qint64 chat = server.store().findDirect(idOf("alice"), idOf("bob"))->id;
    ws.send("message.send", {{"conversation_id", chat}, {"type", 1}, {"content", "ping"}});
    // The sender also receives message.new for its own message, now with an id assigned by the
    // server.
    const auto echoed = ws.take("message.new");
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->value("content").toString(), "ping");
    EXPECT_GT(echoed->value("id").toInteger(), 0);
}

}  // namespace
}  // namespace server_tests
