/*
 * Drives the server's WebSocket endpoint over loopback and checks both the frames that clients
 * receive and the state left in the server's store. A test opens clients with tokens from the
 * fixture, sends or pushes an event, then takes the expected frames, which waits for them as
 * needed. Absence is checked by a take with a short timeout, or by a count once a later frame has
 * arrived. Where the exact HTTP status of an upgrade matters, a raw TCP helper is used, since the
 * client only tells success from failure. Expected unread counts and texts rest on the demo data.
 */
#include "server_fixture.h"
#include "tests/server/ws_hub.h"
#include "ws_test_client.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QTcpSocket>

namespace server_tests {
namespace {

using namespace testserver;
using namespace std::chrono_literals;

// A passing absence check spends this time in full, so it is kept well below the client's default
// timeout.
constexpr auto kQuiet = 600ms;  // long enough for a frame on loopback to have arrived

class WebSocketTest : public ServerFixture {
protected:
    // The raw status line the server answers an upgrade request with.
    QByteArray upgradeStatusLine(const QByteArray& target) {
        // The socket lives only for this call, so a connection that did get its upgrade is dropped
        // again on return.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        // An empty result equals none of the expected status lines, so a failed connection fails
        // the caller's check.
        if (!socket.waitForConnected(5000)) return {};
        socket.write(
            "GET " + target +
            " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        testing_support::waitUntil([&] { return socket.canReadLine(); });
        return socket.readLine().trimmed();
    }

    // The pair must already have a direct chat in the store, because the lookup result is
    // dereferenced as it is.
    qint64 directChat(const QString& a, const QString& b) {
        return server.store().findDirect(idOf(a), idOf(b))->id;
    }
};

TEST_F(WebSocketTest, UpgradeNeedsAValidToken) {
    // A negative lifetime gives a token that has expired by the time it is issued. A positive one
    // must be back before the good token is made, as the setting applies at issue.
    server.setAccessTokenLifetime(-1);
    const QString expired = tokenFor("alice");
    server.setAccessTokenLifetime(3600);
    const QByteArray good = tokenFor("alice").toLatin1();

    EXPECT_EQ(upgradeStatusLine("/ws?token=bad"), "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(upgradeStatusLine("/ws"), "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(upgradeStatusLine("/ws?token=" + expired.toLatin1()), "HTTP/1.1 401 Unauthorized");
    // With a good token on another path the answer is 404, so the 401s above come from the token
    // and not from the path.
    EXPECT_EQ(upgradeStatusLine("/elsewhere?token=" + good), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(upgradeStatusLine("/ws?token=" + good), "HTTP/1.1 101 Switching Protocols");

    WsTestClient client;
    EXPECT_FALSE(client.open(server.hostWithPort(), "bad"));
    // The raw socket that got its 101 was closed when the helper returned, so it must no longer be
    // counted here, and the refused client must not be either.
    EXPECT_EQ(server.wsConnectionCount(), 0);
    EXPECT_TRUE(client.open(server.hostWithPort(), tokenFor("alice")));
    EXPECT_EQ(server.wsConnectionCount(idOf("alice")), 1);
    // Four raw attempts on /ws (bad, missing, expired and good token) and two by the client make
    // 6; the one on /elsewhere is not counted.
    EXPECT_EQ(server.requestCount("GET", "/ws"), 6)
        << "every attempt on /ws is logged, refused or not";
}

TEST_F(WebSocketTest, HeartbeatIsAnsweredUnlessSilent) {
    WsTestClient client;
    ASSERT_TRUE(client.open(server.hostWithPort(), tokenFor("alice")));
    client.send("heartbeat");
    const auto ack = client.take(WsHub::kHeartbeatReplyEvent);
    EXPECT_TRUE(ack);

    // Silence has to hold back pushed events as well as heartbeat replies, while the connection
    // stays open.
    server.setWsSilent(true);
    client.send("heartbeat");
    server.pushEvent(idOf("alice"), "custom.event", QJsonObject{{"x", 1}});
    EXPECT_FALSE(client.take(WsHub::kHeartbeatReplyEvent, kQuiet));
    // The wait for the heartbeat has already given the pushed event time to arrive, so the count
    // can be read at once.
    EXPECT_EQ(client.count("custom.event"), 0);
    EXPECT_TRUE(client.isConnected()) << "silence is not a close";

    server.setWsSilent(false);
    client.send("heartbeat");
    // The first reply is already marked as taken, so only a new one can satisfy this.
    EXPECT_TRUE(client.take(WsHub::kHeartbeatReplyEvent));
    // take() hands out only the data part, so the timestamp beside it has to be read from the
    // recorded frame.
    const QJsonObject& last = client.frames().last();
    EXPECT_TRUE(last.value("timestamp").isDouble());
    EXPECT_TRUE(last.contains("data"));
}

TEST_F(WebSocketTest, SentMessageReachesEveryMemberIncludingTheSender) {
    // Alice has two connections to show that delivery goes to each connection and not just one per
    // user; zhangwei is outside the chat.
    WsTestClient alice, aliceSecondDevice, bob, zhangwei;
    ASSERT_TRUE(alice.open(server.hostWithPort(), tokenFor("alice")));
    ASSERT_TRUE(aliceSecondDevice.open(server.hostWithPort(), tokenFor("alice")));
    ASSERT_TRUE(bob.open(server.hostWithPort(), tokenFor("bob")));
    ASSERT_TRUE(zhangwei.open(server.hostWithPort(), tokenFor("zhangwei")));
    const qint64 chat = directChat("alice", "bob");
    // Read before sending, because bob may already have unread messages in the demo data.
    const int bobUnreadBefore = server.store().unreadCount(chat, idOf("bob"));

    alice.send("message.send", {{"conversation_id", chat},
                                {"type", 1},
                                {"content", "你好 @Bob"},
                                {"at_users", QJsonArray{idOf("bob")}}});
    const auto mine = alice.take("message.new");
    const auto theirs = bob.take("message.new");
    ASSERT_TRUE(mine);
    ASSERT_TRUE(theirs);
    EXPECT_TRUE(aliceSecondDevice.take("message.new"));
    // Sender and receiver get the same payload, so the fields below need checking on one copy
    // only.
    EXPECT_EQ(*mine, *theirs);
    EXPECT_GT(mine->value("id").toInteger(), 0);
    EXPECT_EQ(mine->value("conversation_id").toInteger(), chat);
    EXPECT_EQ(mine->value("sender_id").toInteger(), idOf("alice"));
    EXPECT_EQ(mine->value("sender_name").toString(), "Alice Chen");
    EXPECT_FALSE(mine->value("sender_avatar").toString().isEmpty());
    EXPECT_EQ(mine->value("content").toString(), "你好 @Bob");
    EXPECT_EQ(mine->value("at_users").toArray(), QJsonArray{idOf("bob")});
    EXPECT_TRUE(mine->value("created_at").toString().endsWith('Z'));

    const auto unread = bob.take("unread.update");
    ASSERT_TRUE(unread);
    EXPECT_EQ(unread->value("unread_count").toInt(), bobUnreadBefore + 1);
    EXPECT_EQ(server.store().lastMessage(chat)->id, mine->value("id").toInteger());
    // Checked after the members have their copies, so the quiet time starts when the message is
    // known to have gone out.
    EXPECT_FALSE(zhangwei.take("message.new", kQuiet)) << "not a member";
}

TEST_F(WebSocketTest, ReplyAndAttachmentFieldsAreKept) {
    WsTestClient bob;
    ASSERT_TRUE(bob.open(server.hostWithPort(), tokenFor("bob")));
    const qint64 chat = directChat("alice", "bob");
    // Fetched before sending, since the new message then becomes the last one in the chat.
    const qint64 original = server.store().lastMessage(chat)->id;
    bob.send("message.send", {{"conversation_id", chat},
                              {"type", message_type::kImage},
                              {"content", ""},
                              {"file_url", "/uploads/1/a.png"},
                              {"file_name", "a.png"},
                              {"file_size", 321},
                              {"thumbnail_url", "/uploads/1/thumb_a.png"},
                              {"reply_to_id", original}});
    const auto m = bob.take("message.new");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->value("type").toInt(), message_type::kImage);
    EXPECT_EQ(m->value("file_size").toInt(), 321);
    EXPECT_EQ(m->value("thumbnail_url").toString(), "/uploads/1/thumb_a.png");
    EXPECT_EQ(m->value("reply_to_id").toInteger(), original);
    // Only the id of the original was sent; the server has to look up its text itself.
    EXPECT_EQ(m->value("reply_content").toString(), "收到，谢谢");

    // A conversation that cannot be used is answered with an error event on the same connection.
    bob.send("message.send", {{"conversation_id", 9999}, {"type", 1}, {"content", "x"}});
    const auto error = bob.take("error");
    ASSERT_TRUE(error);
    EXPECT_NE(error->value("code").toInt(), 0);
}

TEST_F(WebSocketTest, ReadMarkIsStoredAndToldToTheOthers) {
    WsTestClient alice, bob;
    ASSERT_TRUE(alice.open(server.hostWithPort(), tokenFor("alice")));
    ASSERT_TRUE(bob.open(server.hostWithPort(), tokenFor("bob")));
    const qint64 chat = directChat("alice", "bob");
    const qint64 last = server.store().lastMessage(chat)->id;
    // Alice must start with one unread message, or the drop to 0 below would prove nothing.
    ASSERT_EQ(server.store().unreadCount(chat, idOf("alice")), 1);

    alice.send("message.read", {{"conversation_id", chat}, {"last_read_msg_id", last}});
    const auto notify = bob.take("message.read.notify");
    ASSERT_TRUE(notify);
    EXPECT_EQ(notify->value("conversation_id").toInteger(), chat);
    EXPECT_EQ(notify->value("user_id").toInteger(), idOf("alice"));
    EXPECT_EQ(notify->value("last_read_msg_id").toInteger(), last);
    EXPECT_EQ(server.store().unreadCount(chat, idOf("alice")), 0);
    EXPECT_EQ(alice.take("unread.update")->value("unread_count").toInt(), 0);

    // The first notification is already taken, so the take below can only match a second one. The
    // mark of -5 lies below the stored one, which must stay where it is.
    alice.send("message.read", {{"conversation_id", chat}, {"last_read_msg_id", -5}});
    EXPECT_FALSE(bob.take("message.read.notify", kQuiet))
        << "a mark behind the stored one changes nothing";
    EXPECT_EQ(server.store().conversation(chat)->member(idOf("alice"))->lastReadMsgId, last);
}

TEST_F(WebSocketTest, ServerCanCloseAndRefuse) {
    WsTestClient alice, bob;
    ASSERT_TRUE(alice.open(server.hostWithPort(), tokenFor("alice")));
    ASSERT_TRUE(bob.open(server.hostWithPort(), tokenFor("bob")));
    // A client can see its upgrade succeed before the server's count is checked, so this makes
    // sure that there are two connections for the close to act on.
    ASSERT_TRUE(testing_support::waitUntil([&] { return server.wsConnectionCount() == 2; }));

    server.closeWsConnections();
    EXPECT_TRUE(alice.waitForDisconnected());
    EXPECT_TRUE(bob.waitForDisconnected());
    EXPECT_TRUE(testing_support::waitUntil([&] { return server.wsConnectionCount() == 0; }));

    server.setWsRefuseUpgrades(true);
    // The two opens above are logged as well, so the refused attempts are measured as a
    // difference.
    const int attemptsBefore = server.requestCount("GET", "/ws");
    EXPECT_FALSE(alice.open(server.hostWithPort(), tokenFor("alice")));
    EXPECT_FALSE(alice.open(server.hostWithPort(), tokenFor("alice")));
    EXPECT_EQ(server.requestCount("GET", "/ws"), attemptsBefore + 2);
    // The token is good, which shows that the refusal setting decides here. This attempt comes
    // after the count was compared, so it does not disturb the +2.
    EXPECT_EQ(upgradeStatusLine("/ws?token=" + tokenFor("alice").toLatin1()),
              "HTTP/1.1 503 Service Unavailable");

    server.setWsRefuseUpgrades(false);
    EXPECT_TRUE(alice.open(server.hostWithPort(), tokenFor("alice")));
    // The client has to notice an abort just as it notices the ordinary close above.
    server.abortWsConnections();
    EXPECT_TRUE(alice.waitForDisconnected());
}

TEST_F(WebSocketTest, PushedEventsReachTheirTargets) {
    WsTestClient alice, bob;
    ASSERT_TRUE(alice.open(server.hostWithPort(), tokenFor("alice")));
    ASSERT_TRUE(bob.open(server.hostWithPort(), tokenFor("bob")));
    // The event for bob goes out before the one for everyone. Frames keep their order on a
    // connection, so once alice has the later event, a stray earlier one would already be recorded
    // and the count of 0 needs no quiet wait.
    server.pushEvent(idOf("bob"), "call.invited", QJsonObject{{"call_id", "c1"}});
    server.pushEvent(TestServer::kAllUsers, "notify.conversation_updated",
                     QJsonObject{{"action", "created"}});
    EXPECT_EQ(bob.take("call.invited")->value("call_id").toString(), "c1");
    EXPECT_TRUE(alice.take("notify.conversation_updated"));
    EXPECT_TRUE(bob.take("notify.conversation_updated"));
    EXPECT_EQ(alice.count("call.invited"), 0);

    QList<QString> seen;
    // Connected before the frame is sent, so that it cannot be missed. This checks the other
    // direction: what a client sends is reported by the server.
    QObject::connect(&server, &TestServer::wsFrameReceived, &server,
                     [&](qint64, const QString& event, const QJsonObject&) { seen.append(event); });
    alice.send("call.invite", {{"callee_id", idOf("bob")}, {"type", 1}});
    EXPECT_TRUE(testing_support::waitUntil([&] { return seen.contains("call.invite"); }));
}

}  // namespace
}  // namespace server_tests
