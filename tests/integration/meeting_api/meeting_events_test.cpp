/*
 * Tests the meeting side of the test server itself, using its demo data with a plain HTTP client
 * and WebSocket peers. A peer first joins by HTTP and then subscribes over its socket; from then
 * on, actions by one member are checked as events arriving at others. The tests cover passwords,
 * host rights, echoes, kicking, ending and lost connections. The subscriber list held by the
 * server links the two channels, so helpers wait for it to change before a test relies on it.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTest>

#include "tests/integration/server/api_client.h"
#include "tests/integration/server/ws_test_client.h"
#include "tests/server/api_codes.h"
#include "tests/server/demo_data.h"
#include "tests/server/test_server.h"

namespace server_tests {
namespace {

namespace codes = testserver::api_codes;

// The demo server's meetings and their events, seen by plain HTTP and WebSocket peers.
class MeetingServerEventsTest : public ::testing::Test {
protected:
    static constexpr qint64 kLocked = 1001;  // alice hosts; bob and zhangwei are in
    static constexpr qint64 kOpen = 1002;    // bob hosts, being recorded

    void SetUp() override {
        server.loadDemoData();
        // A fatal failure here keeps the test body from running against a server that does not
        // listen. The base URL is read after this point, once the server has its address.
        ASSERT_TRUE(server.listen());
        api.setBaseUrl(server.baseUrl());
    }

    qint64 idOf(const char* username) const {
        // An unknown name gives 0 instead of failing here, so a misspelt name shows up later as a
        // refused request or a wrong id.
        return server.userId(QString::fromLatin1(username)).value_or(0);
    }
    QString tokenFor(const char* username) {
        return server.issueTokens(idOf(username)).accessToken;
    }
    ApiResult as(const char* username, const QByteArray& method, const QString& path,
                 const QJsonObject& body = {}) {
        // A new token is set for each request, so one client can act for different users in turn
        // and no call depends on who made the one before.
        api.setToken(tokenFor(username));
        return api.send(method, path, body);
    }
    // A socket for |username| that has joined |meetingId| and follows its events.
    std::unique_ptr<WsTestClient> follower(const char* username, qint64 meetingId) {
        const QJsonObject password{
            {"password", QString::fromLatin1(testserver::DemoData::kDemoMeetingPassword)}};
        // The join must come first, because the server refuses a subscription from someone who is
        // not in the meeting. The password is sent for the locked meeting alone.
        EXPECT_EQ(as(username, "POST", QStringLiteral("/meetings/%1/join").arg(meetingId),
                     meetingId == kLocked ? password : QJsonObject())
                      .code(),
                  0);
        auto client = std::make_unique<WsTestClient>();
        EXPECT_TRUE(client->open(server.hostWithPort(), tokenFor(username)));
        client->send("meeting.subscribe", {{"meeting_id", meetingId}});
        const qint64 user = idOf(username);
        // Waits until the server has recorded the subscription; an event raised earlier would not
        // reach this socket.
        waitUntil([&] { return server.meetingSubscribers(meetingId).contains(user); });
        return client;
    }
    // Lets the server take what was sent, until |done| or about 2 s.
    template <class Done>
    static void waitUntil(Done done) {
        // 100 rounds of 20 ms make the 2 s. QTest::qWait() keeps the event loop running, which the
        // server in this process needs to do its work. A timeout is not reported, so a test that
        // depends on the outcome checks it afterwards.
        for (int i = 0; i < 100 && !done(); ++i) QTest::qWait(20);
    }

    testserver::TestServer server;
    ApiClient api;
};

TEST_F(MeetingServerEventsTest, DemoHasMeetingsOfEveryStatus) {
    // Each status needs at least one meeting, and the filter must not let a meeting of another
    // status through.
    for (int status = 1; status <= 4; ++status) {
        SCOPED_TRACE(status);
        const ApiResult r = as(
            "alice", "GET", QStringLiteral("/meetings?page=1&page_size=100&status=%1").arg(status));
        ASSERT_EQ(r.code(), 0);
        EXPECT_GE(r.dataObject().value("total").toInt(), 1);
        for (const QJsonValue& m : r.dataObject().value("list").toArray())
            EXPECT_EQ(m.toObject().value("status").toInt(), status);
    }
    const QJsonObject locked = as("alice", "GET", "/meetings?status=2").dataObject();
    bool sawLocked = false, sawOpen = false;
    for (const QJsonValue& v : locked.value("list").toArray()) {
        // The flags gather over the whole list, so the order of the meetings does not matter; one
        // with and one without a password must both turn up.
        sawLocked |= v.toObject().value("has_password").toInt() == 1;
        sawOpen |= v.toObject().value("has_password").toInt() == 0;
    }
    EXPECT_TRUE(sawLocked && sawOpen);
}

TEST_F(MeetingServerEventsTest, JoinNeedsTheRightPassword) {
    const QString join = QStringLiteral("/meetings/%1/join").arg(kLocked);
    // Leaving the password out and giving a wrong one are answered with the same code.
    EXPECT_EQ(as("marco", "POST", join).code(), codes::kMeetingWrongPassword);
    EXPECT_EQ(as("marco", "POST", join, {{"password", "wrong"}}).code(),
              codes::kMeetingWrongPassword);
    const ApiResult ok =
        as("marco", "POST", join,
           {{"password", QString::fromLatin1(testserver::DemoData::kDemoMeetingPassword)}});
    ASSERT_EQ(ok.code(), 0);
    EXPECT_EQ(ok.dataObject().value("meeting_id").toInteger(), kLocked);
    // No password is sent for these two, and the answer is that the meeting is over.
    EXPECT_EQ(as("marco", "POST", "/meetings/1004/join").code(), codes::kMeetingOver);
    EXPECT_EQ(as("marco", "POST", "/meetings/1005/join").code(), codes::kMeetingOver);
    EXPECT_EQ(as("marco", "GET", "/recordings/active?meeting_id=1002").code(), 0)
        << "the demo records meeting 1002";
}

TEST_F(MeetingServerEventsTest, MemberActionsAreEchoedToTheMeeting) {
    auto host = follower("alice", kLocked);
    auto bob = follower("bob", kLocked);
    // Zhangwei needs no socket of his own here; his id is enough for the host to act on him.
    const qint64 bobId = idOf("bob"), zhangwei = idOf("zhangwei");

    bob->send("meeting.mic_toggle", {{"meeting_id", kLocked}, {"enable", false}});
    auto mic = host->take("meeting.mic_changed");
    ASSERT_TRUE(mic);
    EXPECT_EQ(mic->value("meeting_id").toInteger(), kLocked);
    EXPECT_EQ(mic->value("user_id").toInteger(), bobId);
    // The event carries the same state twice, as a boolean and as a number, so switching off must
    // give both false and 0.
    EXPECT_EQ(mic->value("enabled").toBool(), false);
    EXPECT_EQ(mic->value("mic_enabled").toInt(), 0);
    EXPECT_TRUE(bob->take("meeting.mic_changed")) << "the sender hears its own echo";

    bob->send("meeting.hand_raise", {{"meeting_id", kLocked}});
    auto hand = host->take("meeting.hand_raised");
    ASSERT_TRUE(hand);
    EXPECT_EQ(hand->value("user").toObject().value("id").toInteger(), bobId);
    EXPECT_FALSE(hand->value("raised_at").toString().isEmpty());

    host->send("meeting.hand_approve",
               {{"meeting_id", kLocked}, {"user_id", zhangwei}, {"approve", true}});
    // Bob is neither the host nor the one approved, so receiving this shows that a role change
    // goes out to other followers too.
    auto role = bob->take("meeting.role_changed");
    ASSERT_TRUE(role);
    EXPECT_EQ(role->value("user_id").toInteger(), zhangwei);
    EXPECT_EQ(role->value("new_role").toInt(), 2);

    // Host actions from a member are refused.
    bob->send("meeting.mute_all", {{"meeting_id", kLocked}});
    // A refusal over the socket comes back to the sender as an "error" event carrying the code.
    // The same action sent by the host then goes through.
    auto refused = bob->take("error");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->value("code").toInt(), codes::kForbidden);
    host->send("meeting.mute_all", {{"meeting_id", kLocked}});
    EXPECT_TRUE(bob->take("meeting.muted_all"));
    host->send("meeting.signin_start", {{"meeting_id", kLocked}});
    EXPECT_TRUE(bob->take("meeting.signin_request"));

    bob->send("meeting.speaking_heartbeat", {{"meeting_id", kLocked}});
    auto speaking = host->take("meeting.speaking");
    ASSERT_TRUE(speaking);
    // The heartbeat names no user: the server adds the sender, and bob is the one member who has
    // sent one.
    EXPECT_EQ(speaking->value("speaking_users").toArray(), (QJsonArray{bobId}));

    // The test hook pushes any event, with its data as given, to the meeting's followers.
    server.pushMeetingEvent(
        kLocked, "meeting.downgrade_warning",
        QJsonObject{{"meeting_id", QString::number(kLocked)}, {"user_id", bobId}});
    auto pushed = bob->take("meeting.downgrade_warning");
    ASSERT_TRUE(pushed);
    // The id was pushed as a string and must arrive as a string. Reading a JSON number with
    // toString() would give an empty text, so a conversion on the way would be noticed.
    EXPECT_EQ(pushed->value("meeting_id").toString(), QString::number(kLocked));
}

TEST_F(MeetingServerEventsTest, KickEndAndRecordingReachTheMembers) {
    auto host = follower("alice", kLocked);
    auto bob = follower("bob", kLocked);
    // Marco opens his socket directly because follower() would join him to the meeting first, and
    // the refusal under test needs someone outside it.
    auto outsider = std::make_unique<WsTestClient>();
    ASSERT_TRUE(outsider->open(server.hostWithPort(), tokenFor("marco")));
    outsider->send("meeting.subscribe", {{"meeting_id", kLocked}});
    auto notIn = outsider->take("error");
    ASSERT_TRUE(notIn) << "only members may follow a meeting";
    EXPECT_EQ(notIn->value("code").toInt(), codes::kNotInMeeting);

    // This recording is left running on purpose for the last check, where ending the meeting has
    // to stop it.
    ASSERT_EQ(as("alice", "POST", "/recordings", {{"meeting_id", kLocked}}).code(), 0);
    EXPECT_TRUE(bob->take("meeting.recording_started"));
    ASSERT_EQ(
        as("alice", "PUT", QStringLiteral("/meetings/%1").arg(kLocked), {{"title", "New"}}).code(),
        0);
    auto updated = bob->take("meeting.updated");
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->value("title").toString(), "New");

    // The kick produces two events: bob is told that he was removed, and the host that a
    // participant left.
    host->send("meeting.kick", {{"meeting_id", kLocked}, {"user_id", idOf("bob")}});
    auto kicked = bob->take("meeting.kicked");
    ASSERT_TRUE(kicked);
    EXPECT_EQ(kicked->value("meeting_id").toInteger(), kLocked) << "names the meeting";
    auto left = host->take("meeting.participant_left");
    ASSERT_TRUE(left);
    EXPECT_EQ(left->value("user_id").toInteger(), idOf("bob"));
    // By now both events of the kick have arrived, so the server has handled it and the
    // subscription must be gone.
    EXPECT_FALSE(server.meetingSubscribers(kLocked).contains(idOf("bob")));

    EXPECT_EQ(as("bob", "POST", QStringLiteral("/meetings/%1/force-end").arg(kLocked)).code(),
              codes::kForbidden);
    ASSERT_EQ(as("alice", "POST", QStringLiteral("/meetings/%1/force-end").arg(kLocked)).code(), 0);
    EXPECT_TRUE(host->take("meeting.ended"));
    // The host has already received the end event, and bob's socket is still open. His count stays
    // at 0 because the kick removed his subscription.
    EXPECT_EQ(bob->count("meeting.ended"), 0);
    EXPECT_EQ(
        as("alice", "GET", QStringLiteral("/recordings/active?meeting_id=%1").arg(kLocked)).code(),
        codes::kNotFound)
        << "ending stops the recording";
}

// A dropped socket follows nothing: the client has to subscribe again after it reconnects.
TEST_F(MeetingServerEventsTest, ADroppedSocketLosesItsSubscriptions) {
    auto bob = follower("bob", kLocked);
    ASSERT_TRUE(server.meetingSubscribers(kLocked).contains(idOf("bob")));
    server.abortWsConnections();
    bob->waitForDisconnected();
    // The client and the server notice the break separately, so the client's disconnect does not
    // prove that the server has dropped the entry yet.
    waitUntil([&] { return !server.meetingSubscribers(kLocked).contains(idOf("bob")); });
    EXPECT_FALSE(server.meetingSubscribers(kLocked).contains(idOf("bob")));
    // Uses a new socket and goes through the whole sequence again. The join inside must succeed
    // once more before the new subscription is recorded.
    auto again = follower("bob", kLocked);
    EXPECT_TRUE(server.meetingSubscribers(kLocked).contains(idOf("bob")));
}

}  // namespace
}  // namespace server_tests
