/*
 * Drives alice's room through its life against the test server: joining, following the host's
 * actions, leaving, ending, being kicked, losing the socket and signing out. Bob causes the
 * changes from outside over his own HTTP client or socket, so what appears in alice's room state
 * has travelled through the server. Changes that arrive as events are polled for, while the
 * results of an awaited call are read at once. Several tests also look into the server's store, to
 * show that both sides agree.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTest>

#include "main/live_session.h"
#include "tests/integration/meeting_room/meeting_room_server_fixture.h"
#include "tests/server/meeting_store.h"
#include "tests/server/script.h"
#include "tests/support/await.h"

namespace app::testing {
namespace {

using testing_support::await;
using testing_support::waitUntil;

class MeetingRoomServerTest : public MeetingRoomServerFixture {
protected:
    // Returns null for a user who is not in the list. The pointer goes into the room's
    // participants, so use it at once and don't keep it across a state change.
    const ParticipantModel* listed(MeetingRoomNotifier& room, qint64 userId) {
        for (const ParticipantModel& p : room.state().participants) {
            if (p.userId == userId) return &p;
        }
        return nullptr;
    }
};

TEST_F(MeetingRoomServerTest, AMemberJoinsFollowsTheMeetingAndLeaves) {
    // Bob subscribes before alice acts, so that his socket is there to receive the echo of her
    // hand.
    auto bob = bobFollowing(bobs_);
    MeetingRoomNotifier& room = open(bobs_);
    ASSERT_EQ(room.state().status, RoomStatus::connected);
    EXPECT_FALSE(room.state().isHost());
    EXPECT_TRUE(listed(room, bob_));
    EXPECT_TRUE(listed(room, alice_));
    // The fixture's meeting began 300 seconds ago, which is 00:05 in hours and minutes. Taking
    // five characters leaves out the seconds that pass while joining.
    EXPECT_EQ(room.elapsedText().left(5), QStringLiteral("00:05"))
        << "counted from the actual start";

    // Her hand, as the server echoes it to everybody.
    room.toggleHand();
    ASSERT_TRUE(bob->take(QStringLiteral("meeting.hand_raised")));
    EXPECT_TRUE(room.state().handRaised);

    // The host gives her the word and mutes everybody.
    bob->send(QStringLiteral("meeting.hand_approve"),
              {{"meeting_id", bobs_}, {"user_id", alice_}, {"approve", true}});
    ASSERT_TRUE(waitUntil([&] { return room.state().myRole == meeting_role::kSpeaker; }));
    bob->send(QStringLiteral("meeting.mute_all"), {{"meeting_id", bobs_}});
    ASSERT_TRUE(waitUntil([&] { return room.state().mutedAll; }));

    // A rename and a recording by the host.
    EXPECT_EQ(bobApi_.send("PUT", QStringLiteral("/meetings/%1").arg(bobs_), {{"title", "Monthly"}})
                  .code(),
              0);
    ASSERT_TRUE(
        waitUntil([&] { return room.state().meeting->title == QStringLiteral("Monthly"); }));
    EXPECT_EQ(bobApi_.send("POST", QStringLiteral("/recordings"), {{"meeting_id", bobs_}}).code(),
              0);
    ASSERT_TRUE(waitUntil([&] { return room.state().isRecording; }));

    EXPECT_TRUE(await(room.leave()));
    // The subscription is polled for separately, as a finished leave() does not by itself show
    // that the server has dropped the subscriber.
    EXPECT_TRUE(waitUntil([&] { return !aliceSubscribed(bobs_); }));
    EXPECT_FALSE(server_.meetings().meeting(bobs_)->presentMember(alice_));
    EXPECT_EQ(server_.requestCount(QStringLiteral("POST"), QStringLiteral("/meetings/{id}/leave")),
              1);
}

TEST_F(MeetingRoomServerTest, AMemberWhoJoinsDuringARecordingSeesIt) {
    // The recording starts before alice opens the room, so she gets no start event and the room
    // has to learn of it while joining.
    const auto started =
        bobApi_.send("POST", QStringLiteral("/recordings"), {{"meeting_id", bobs_}});
    ASSERT_EQ(started.code(), 0);
    MeetingRoomNotifier& room = open(bobs_);
    ASSERT_EQ(room.state().status, RoomStatus::connected);
    EXPECT_TRUE(room.state().isRecording);
    EXPECT_EQ(room.state().activeRecordingId, server_.meetings().meeting(bobs_)->activeRecordingId);
}

TEST_F(MeetingRoomServerTest, TheHostEndsTheMeetingForEverybody) {
    MeetingRoomNotifier& room = open(alices_);
    ASSERT_TRUE(room.state().isHost());
    // A host can't simply leave: the call fails, and the meeting has to be ended with endMeeting()
    // below.
    EXPECT_THROW(await(room.leave()), std::runtime_error);

    auto bob = std::make_unique<server_tests::WsTestClient>();
    ASSERT_TRUE(bob->open(server_.hostWithPort(), server_.issueTokens(bob_).accessToken));
    // addMeeting enters only the host as a member, so bob joins over HTTP before he subscribes.
    ASSERT_EQ(bobApi_.send("POST", QStringLiteral("/meetings/%1/join").arg(alices_)).code(), 0);
    bob->send(QStringLiteral("meeting.subscribe"), {{"meeting_id", alices_}});
    ASSERT_TRUE(waitUntil([&] { return server_.meetingSubscribers(alices_).contains(bob_); }));

    EXPECT_TRUE(await(room.endMeeting()));
    EXPECT_EQ(room.state().status, RoomStatus::ended);
    EXPECT_EQ(server_.meetings().meeting(alices_)->status, testserver::meeting_status::kEnded);
    EXPECT_TRUE(bob->take(QStringLiteral("meeting.ended")));
}

TEST_F(MeetingRoomServerTest, TheServersEndAndAKickEndTheRoom) {
    MeetingRoomNotifier& room = open(bobs_);
    ASSERT_EQ(room.state().status, RoomStatus::connected);
    ASSERT_EQ(bobApi_.send("POST", QStringLiteral("/meetings/%1/force-end").arg(bobs_)).code(), 0);
    ASSERT_TRUE(waitUntil([&] { return room.state().status == RoomStatus::ended; }));
    // Alice's room did not ask for this end, and remoteEnded records that.
    EXPECT_TRUE(room.state().remoteEnded);

    // The first meeting is over, so the kick needs a new one. Opening it also replaces the
    // fixture's watch on the first room.
    const qint64 other = addMeeting(bob_);
    auto bob = bobFollowing(other);
    MeetingRoomNotifier& second = open(other);
    ASSERT_EQ(second.state().status, RoomStatus::connected);
    bob->send(QStringLiteral("meeting.kick"), {{"meeting_id", other}, {"user_id", alice_}});
    ASSERT_TRUE(waitUntil([&] { return second.state().status == RoomStatus::ended; }));
    EXPECT_EQ(second.state().error, QStringLiteral("<kicked out>"));
    EXPECT_FALSE(aliceSubscribed(other));
}

TEST_F(MeetingRoomServerTest, AWrongPasswordIsRefused) {
    const qint64 locked = addMeeting(bob_, QStringLiteral("s3cret"));
    // open() returns here because the room reaches the error state; no subscription is ever
    // expected.
    MeetingRoomNotifier& room = open(locked, QStringLiteral("wrong"));
    EXPECT_EQ(room.state().status, RoomStatus::error);
    EXPECT_EQ(room.state().error, QStringLiteral("<join failed>"));
    EXPECT_FALSE(aliceSubscribed(locked));
}

TEST_F(MeetingRoomServerTest, TheRoomFollowsTheMeetingAgainAfterAReconnect) {
    MeetingRoomNotifier& room = open(bobs_);
    ASSERT_TRUE(aliceSubscribed(bobs_));
    server_.abortWsConnections();
    // The old subscription has to be seen gone first, or the next wait could pass on it before any
    // reconnect took place.
    ASSERT_TRUE(waitUntil([&] { return !aliceSubscribed(bobs_); }));
    ASSERT_TRUE(
        waitUntil([&] { return ws_->status() == WsStatus::connected && aliceSubscribed(bobs_); }));
    // Being listed again is not the whole proof: an event must also reach the room's state over
    // the new connection.
    server_.pushMeetingEvent(bobs_, QStringLiteral("meeting.recording_started"),
                             QJsonObject{{"meeting_id", bobs_}});
    EXPECT_TRUE(waitUntil([&] { return room.state().isRecording; }));
}

TEST_F(MeetingRoomServerTest, AnActionWhileOfflineIsReportedAndNotTaken) {
    MeetingRoomNotifier& room = open(bobs_);
    ws_->close();
    // Follows the close with no wait between, so the room must notice at once that it is offline.
    room.toggleHand();
    EXPECT_EQ(room.state().error, QStringLiteral("<offline>"));
    EXPECT_FALSE(room.state().handRaised);
    EXPECT_FALSE(server_.meetings().meeting(bobs_)->member(alice_)->handRaisedAt.isValid());
}

// The end of the session waits for a slow leave reply a moment only, and a room it departed from
// sends nothing more although the socket is still open.
TEST_F(MeetingRoomServerTest, TheSessionsEndWaitsForTheLeaveAMomentAndTheRoomSendsNoMore) {
    MeetingRoomNotifier& room = open(bobs_);
    ASSERT_EQ(room.state().status, RoomStatus::connected);
    // The reply is held for 6000 ms. An end that waited for it would break the 4000 ms limit
    // below, while one that did not wait at all would fall short of kLeaveWait; the 100 ms are
    // tolerance for timers.
    server_.script(QStringLiteral("POST"), QStringLiteral("/meetings/{id}/leave"),
                   testserver::Script::delay(6000));
    QElapsedTimer clock;
    clock.start();
    await(container_->read(liveSessionProvider).end(true));
    EXPECT_LT(clock.elapsed(), 4000) << "sign-out waited for the server";
    EXPECT_GE(clock.elapsed(), LiveSession::kLeaveWait.count() - 100);
    EXPECT_TRUE(waitUntil([&] {
        return server_.requestCount(QStringLiteral("POST"),
                                    QStringLiteral("/meetings/{id}/leave")) == 1;
    }));

    // The socket is still up, so if no hand is raised, that is the room's doing and not a lost
    // connection.
    ASSERT_EQ(ws_->status(), WsStatus::connected);
    room.toggleHand();
    // Something that must not happen can't be polled for, so a fixed time is given for a stray
    // message to arrive.
    QTest::qWait(300);
    // Alice may already be gone from the member list after the leave; a missing member counts as
    // no raised hand.
    const auto* member = server_.meetings().meeting(bobs_)->member(alice_);
    EXPECT_TRUE(!member || !member->handRaisedAt.isValid()) << "the hand went up";
}

}  // namespace
}  // namespace app::testing
