/*
 * Drives a joined meeting room through user actions, server pushes and reconnects, using fakes for
 * the server calls, the socket, the media hub and the clock. A test joins, sets what the fakes
 * will answer or cuts the connection, acts, and compares the room's state with what reached the
 * fakes. Table suites cover exits, catching up after a reconnect and member actions offline and
 * online; single tests cover host rules, subscriptions and toasts. Time passes only through
 * clock_, so toast lifetimes can be checked to the millisecond.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <functional>

#include "engine/media/local_participant.h"
#include "engine/media/media_room.h"
#include "tests/support/await.h"
#include "tests/unit/meeting_room/meeting_room_fixture.h"

namespace app::testing {
namespace {

using namespace std::chrono_literals;
using testing_support::await;

class MeetingRoomActionsTest : public MeetingRoomFixture {
protected:
    // A host in both senses the room looks at: the role is kHost and the meeting record names kMe.
    // Tests where the two disagree call joinReply with 9 or 0 as the host id instead.
    JoinMeetingResult hostReply() { return joinReply(meeting_role::kHost, kMe); }
    // Reads the media room's own participant, not state().micEnabled, so a test can see whether
    // the button and the real microphone agree. It is false as well when there is no room or no
    // local participant.
    bool localMicOn() {
        auto room = state().room;
        return room && room->localParticipant() && room->localParticipant()->isMicrophoneEnabled();
    }
};

// ---- Leaving and ending -------------------------------------------------------------------------

struct ExitCase {
    const char* name;
    bool host;
    std::function<void(FakeMeetingRoomRemote&)> server;
    // What leave() or endMeeting() returns: false for a refusal and for a transport failure alike,
    // so neither reaches the caller as an exception.
    bool confirmed;
    const char* toastPrefix;  // empty: none
    // Picks the expected side of three checks: true wants no handlers, one unsubscribe frame and
    // no live device reporter; false wants handlers left, no such frame and one live reporter.
    bool cleanedUp;
    RoomStatus status;
};

class MeetingRoomExitTest : public MeetingRoomActionsTest,
                            public ::testing::WithParamInterface<ExitCase> {};

TEST_P(MeetingRoomExitTest, ReportsAndCleansUp) {
    const ExitCase& c = GetParam();
    // The join must match the exit, since leave() throws for a host and endMeeting() for someone
    // who is not the host.
    MeetingRoomNotifier& r = joined(c.host ? hostReply() : joinReply());
    c.server(*remote_);
    const bool confirmed = await(c.host ? r.endMeeting() : r.leave());
    EXPECT_EQ(confirmed, c.confirmed);
    EXPECT_EQ(r.state().status, c.status);
    if (*c.toastPrefix) {
        ASSERT_TRUE(r.state().error);
        EXPECT_TRUE(r.state().error->startsWith(QLatin1String(c.toastPrefix)))
            << r.state().error->toStdString();
    } else {
        EXPECT_FALSE(r.state().error);
    }
    EXPECT_EQ(roomHandlers() == 0, c.cleanedUp);
    EXPECT_EQ(socket_->sentOf("meeting.unsubscribe").size(), c.cleanedUp ? 1 : 0);
    EXPECT_EQ(FakeDeviceReporter::alive, c.cleanedUp ? 0 : 1);
}

// A failed exit is handled by what it means for the others: a leave that is refused or fails still
// tears the room down here, while a failed end leaves handlers, reporter and status as they were,
// because the meeting goes on.
const ExitCase kExits[] = {
    {"leave confirmed", false, [](FakeMeetingRoomRemote&) {}, true, "", true,
     RoomStatus::connected},
    {"leave refused: told, still cleaned up", false,
     [](FakeMeetingRoomRemote& r) { r.leave.value = false; }, false, "<leave refused>", true,
     RoomStatus::connected},
    {"leave fails: told, still cleaned up", false,
     [](FakeMeetingRoomRemote& r) { r.leave.failure = transportFailure(); }, false,
     "<network error>", true, RoomStatus::connected},
    {"end confirmed", true, [](FakeMeetingRoomRemote&) {}, true, "", true, RoomStatus::ended},
    {"end refused: told, the meeting goes on", true,
     [](FakeMeetingRoomRemote& r) { r.forceEnd.value = false; }, false, "<end refused>", false,
     RoomStatus::connected},
    {"end fails: told, the meeting goes on", true,
     [](FakeMeetingRoomRemote& r) { r.forceEnd.failure = transportFailure(); }, false,
     "<network error>", false, RoomStatus::connected},
};

// Test names may hold only letters, digits and underscores, so the index is used in place of the
// case text with its spaces and colons: the second row becomes case1.
INSTANTIATE_TEST_SUITE_P(LeaveAndEnd, MeetingRoomExitTest, ::testing::ValuesIn(kExits),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(MeetingRoomActionsTest, AHostCannotLeaveAndAMemberCannotEnd) {
    MeetingRoomNotifier& host = joined(hostReply());
    try {
        await(host.leave());
        ADD_FAILURE() << "a host left";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "<host cannot leave>");
    }
    EXPECT_EQ(remote_->leave.calls, 0);
    EXPECT_EQ(roomHandlers(), 22);
}

TEST_F(MeetingRoomActionsTest, OnlyTheHostByTheTestEnds) {
    // The record names another host: the own role 1 does not make a host.
    MeetingRoomNotifier& r = joined(joinReply(meeting_role::kHost, 9));
    EXPECT_THROW(await(r.endMeeting()), std::runtime_error);
    EXPECT_EQ(remote_->forceEnd.calls, 0);
}

// A host id of 0 means the record names no host, and then the own role decides. With 9 in the
// record, as in the test above, the same role is not enough.
TEST_F(MeetingRoomActionsTest, AHostByRoleEndsAMeetingWithoutHostInTheRecord) {
    MeetingRoomNotifier& r = joined(joinReply(meeting_role::kHost, 0));
    EXPECT_TRUE(await(r.endMeeting()));
    EXPECT_EQ(r.state().status, RoomStatus::ended);
}

TEST_F(MeetingRoomActionsTest, AfterLeavingNothingIsSentOrFetched) {
    MeetingRoomNotifier& r = joined();
    ASSERT_TRUE(await(r.leave()));
    // Drops the frames of the join and of the leave itself, so that any frame found later was sent
    // after the room was left.
    socket_->sent.clear();
    const int fetched = remote_->participants.calls;
    clock_->advance(120s);
    settle();
    push("meeting.ended");
    socket_->dispatch("ws.reconnected");
    EXPECT_TRUE(socket_->sent.isEmpty());
    EXPECT_EQ(remote_->participants.calls, fetched);
    EXPECT_EQ(clock_->activeTimers(), 0);
}

// ---- Events the room ends on --------------------------------------------------------------------

TEST_F(MeetingRoomActionsTest, AKickEndsTheRoomOnlyWhenItIsAboutThisMeeting) {
    MeetingRoomNotifier& r = joined();
    // The room is meeting 7, so a kick for 8 must leave the status and all 22 handlers alone. The
    // same id as the text "7" below counts as a match.
    push("meeting.kicked", {{"meeting_id", 8}});
    EXPECT_EQ(r.state().status, RoomStatus::connected);
    EXPECT_EQ(roomHandlers(), 22);

    push("meeting.kicked", {{"meeting_id", "7"}});
    EXPECT_EQ(r.state().status, RoomStatus::ended);
    EXPECT_EQ(r.state().error, QStringLiteral("<kicked out>"));
    EXPECT_EQ(roomHandlers(), 0) << "cleaned up from inside the handler";
    // After the cleanup the state may hold no room, which passes; if it still holds one, the
    // identity u-1 must be gone from the hub.
    EXPECT_FALSE(r.state().room &&
                 hub_->participantIdentities(QLatin1String(kMediaRoom)).contains("u-1"));
}

TEST_F(MeetingRoomActionsTest, TheServersEndEndsAndCleansUp) {
    MeetingRoomNotifier& r = joined();
    push("meeting.ended", {{"meeting_id", 7}});
    EXPECT_EQ(r.state().status, RoomStatus::ended);
    EXPECT_TRUE(r.state().remoteEnded);
    EXPECT_EQ(roomHandlers(), 0);
    EXPECT_EQ(FakeDeviceReporter::alive, 0);
}

// ---- Subscription after a reconnect -------------------------------------------------------------

TEST_F(MeetingRoomActionsTest, TheSubscriptionIsSentAgainAfterEveryReconnect) {
    socket_->connected = false;  // joined while the socket is down: the first subscribe is lost
    joined();
    EXPECT_TRUE(socket_->sentOf("meeting.subscribe").isEmpty());
    socket_->connected = true;
    // Two reconnects must give two subscribe frames, so the room may not skip the second because
    // it has subscribed once already.
    socket_->dispatch("ws.reconnected");
    socket_->dispatch("ws.reconnected");
    ASSERT_EQ(socket_->sentOf("meeting.subscribe").size(), 2);
    EXPECT_EQ(socket_->sentOf("meeting.subscribe")[1].data,
              (QJsonObject{{"meeting_id", kMeetingId}}));
}

TEST_F(MeetingRoomActionsTest, AnEndedRoomDoesNotSubscribeAgain) {
    joined();
    push("meeting.ended");
    socket_->sent.clear();
    socket_->dispatch("ws.reconnected");
    EXPECT_TRUE(socket_->sentOf("meeting.subscribe").isEmpty());
}

// ---- Catching up after a reconnect --------------------------------------------------------------

// What the server holds when the socket is back, after events that were lost while it was down.
struct CatchUpCase {
    const char* name;
    int role;  // joined as
    // Runs after the test has set a list with only the other member and no running meetings, so a
    // case states just what differs from that.
    std::function<void(FakeMeetingRoomRemote&)> server;
    RoomStatus status;
    bool remoteEnded;
    const char* toast;  // empty: none
    int myRole;
    bool micOn;
};

class MeetingRoomCatchUpTest : public MeetingRoomActionsTest,
                               public ::testing::WithParamInterface<CatchUpCase> {};

ParticipantModel meAs(int role, int mic) {
    ParticipantModel p = MeetingRoomFixture::member(MeetingRoomFixture::kMe, QStringLiteral("Me"), role);
    p.micEnabled = mic;
    return p;
}

MeetingModel running(qint64 id) {
    MeetingModel m;
    m.id = id;
    m.status = meeting_status::kInProgress;
    return m;
}

TEST_P(MeetingRoomCatchUpTest, WhatChangedWhileOfflineIsApplied) {
    const CatchUpCase& c = GetParam();
    MeetingRoomNotifier& r = joined(joinReply(c.role));
    // A viewer may not turn the microphone on, so only the other roles start with it on. That
    // gives the muting case something real to switch off.
    if (c.role != meeting_role::kViewer) {
        await(r.toggleMic());
        ASSERT_TRUE(r.state().micEnabled && localMicOn());
    }
    remote_->participants.value = {.participants = {member(kOther, QStringLiteral("Other"))}};
    remote_->meetings.value = {};
    c.server(*remote_);

    socket_->dispatch("ws.reconnected");
    settle();
    EXPECT_EQ(r.state().status, c.status);
    EXPECT_EQ(r.state().remoteEnded, c.remoteEnded);
    if (*c.toast) EXPECT_EQ(r.state().error, QString::fromUtf8(c.toast));
    if (c.status == RoomStatus::ended) {
        EXPECT_EQ(remote_->meetingsStatus, meeting_status::kInProgress);
        EXPECT_EQ(roomHandlers(), 0);
        EXPECT_FALSE(hub_->participantIdentities(QLatin1String(kMediaRoom)).contains("u-1"))
            << "the media room is left";
        return;
    }
    EXPECT_EQ(r.state().myRole, c.myRole);
    EXPECT_EQ(r.state().micEnabled, c.micOn);
    EXPECT_EQ(localMicOn(), c.micOn) << "the microphone sends what its button shows";
}

// How the answers combine for meeting 7: a list with the own member is applied. Without it, the
// meetings in progress decide: 7 missing means ended by the server, 7 present with a readable list
// means removed, and 7 present with a refused list changes nothing.
const CatchUpCase kCatchUps[] = {
    {"the host ended the meeting", meeting_role::kSpeaker,
     [](FakeMeetingRoomRemote& s) {
         s.participants.value = {.participants = {}, .refusal = MeetingApiRefusal{.code = 60004}};
     },
     RoomStatus::ended, true, "", 0, false},
    {"this member was removed", meeting_role::kSpeaker,
     [](FakeMeetingRoomRemote& s) {
         // Meeting 9 comes first, so the room has to search for its own id; a list that is merely
         // not empty proves nothing.
         s.meetings.value.list = {running(9), running(MeetingRoomFixture::kMeetingId)};
     },
     RoomStatus::ended, false, "<kicked out>", 0, false},
    {"a viewer was made a speaker", meeting_role::kViewer,
     [](FakeMeetingRoomRemote& s) {
         s.participants.value.participants.append(meAs(meeting_role::kSpeaker, 0));
     },
     RoomStatus::connected, false, "", meeting_role::kSpeaker, false},
    {"the host muted this member", meeting_role::kSpeaker,
     [](FakeMeetingRoomRemote& s) {
         s.participants.value.participants.append(meAs(meeting_role::kSpeaker, 0));
     },
     RoomStatus::connected, false, "", meeting_role::kSpeaker, false},
    {"a refused list of a meeting that goes on", meeting_role::kSpeaker,
     [](FakeMeetingRoomRemote& s) {
         s.participants.value = {.participants = {}, .refusal = MeetingApiRefusal{.code = 50000}};
         s.meetings.value.list = {running(MeetingRoomFixture::kMeetingId)};
     },
     RoomStatus::connected, false, "", meeting_role::kSpeaker, true},
    {"nothing changed", meeting_role::kSpeaker,
     [](FakeMeetingRoomRemote& s) {
         s.participants.value.participants.append(meAs(meeting_role::kSpeaker, 1));
     },
     RoomStatus::connected, false, "", meeting_role::kSpeaker, true},
};

INSTANTIATE_TEST_SUITE_P(Reconnect, MeetingRoomCatchUpTest, ::testing::ValuesIn(kCatchUps),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// ---- Member actions while the socket is offline -------------------------------------------------

struct ActionCase {
    const char* name;
    const char* event;
    std::function<void(MeetingRoomActionsTest&)> before;  // online, before the action
    // Starts the action without waiting for its result, which is why runAction() calls settle()
    // before anything is checked.
    std::function<void(MeetingRoomNotifier&)> act;
    QJsonObject sentData;  // besides meeting_id, when online
};

class MeetingRoomOfflineTest : public MeetingRoomActionsTest,
                               public ::testing::WithParamInterface<ActionCase> {
public:
    void runAction() {
        MeetingRoomNotifier& r = room();
        GetParam().act(r);
        settle();
    }
};

// Owned by user 2 and not by kMe. The same item is passed to the room, pushed as an event and
// expected in the frame, so its JSON must come out equal each time.
CameraPlayItem othersSource() {
    CameraPlayItem c;
    c.channelId = 12;
    c.name = QStringLiteral("Hall");
    c.playUrl = QStringLiteral("rtsp://cam.test/hall");
    c.sourceType = camera_source_type::kRtsp;
    c.ownerUserId = 2;
    return c;
}

void raiseOwnHand(MeetingRoomActionsTest& t) {
    t.push("meeting.hand_raised", {{"user_id", MeetingRoomFixture::kMe}});
}

// Toggles choose their event from the state: toggleHand() sends hand_raise with the hand down and
// hand_lower with it up, so the second row needs a before step while the first does not.
const ActionCase kActions[] = {
    {"raise the hand",
     "meeting.hand_raise",
     {},
     [](MeetingRoomNotifier& r) { r.toggleHand(); },
     {}},
    {"lower the hand",
     "meeting.hand_lower",
     raiseOwnHand,
     [](MeetingRoomNotifier& r) { r.toggleHand(); },
     {}},
    {"keep speaking",
     "meeting.speaking_heartbeat",
     [](MeetingRoomActionsTest& t) {
         t.push("meeting.downgrade_warning",
                {{"user_id", MeetingRoomFixture::kMe}, {"remaining_seconds", 5}});
     },
     [](MeetingRoomNotifier& r) { r.keepSpeaking(); },
     {}},
    {"mute a member",
     "meeting.mute",
     {},
     [](MeetingRoomNotifier& r) { r.muteParticipant(2); },
     {{"user_id", 2}}},
    {"mute all", "meeting.mute_all", {}, [](MeetingRoomNotifier& r) { r.muteAll(); }, {}},
    {"kick a member",
     "meeting.kick",
     {},
     [](MeetingRoomNotifier& r) { r.kickParticipant(2); },
     {{"user_id", 2}}},
    {"approve a hand",
     "meeting.hand_approve",
     {},
     [](MeetingRoomNotifier& r) { r.approveHand(2); },
     {{"user_id", 2}, {"approve", true}}},
    {"start the sign-in",
     "meeting.signin_start",
     {},
     [](MeetingRoomNotifier& r) { r.startSignin(); },
     {}},
    {"show a monitor source",
     "meeting.monitor_toggle",
     {},
     [](MeetingRoomNotifier& r) { r.enableMonitor(othersSource()); },
     {{"enable", true}, {"channel_id", 12}, {"camera", othersSource().toJson()}}},
    {"hide a monitor source",
     "meeting.monitor_toggle",
     [](MeetingRoomActionsTest& t) {
         // disableMonitor() gets only a channel id, yet the frame carries the whole camera, so the
         // source has to be listed first.
         t.push("meeting.monitor_enabled", {{"user_id", 2}, {"camera", othersSource().toJson()}});
     },
     [](MeetingRoomNotifier& r) { r.disableMonitor(12); },
     {{"enable", false}, {"channel_id", 12}, {"camera", othersSource().toJson()}}},
    {"turn the microphone on",
     "meeting.mic_toggle",
     {},
     [](MeetingRoomNotifier& r) { r.toggleMic(); },
     {{"enable", true}}},
    {"turn the camera on",
     "meeting.cam_toggle",
     {},
     [](MeetingRoomNotifier& r) { r.toggleCam(); },
     {{"enable", true}}},
};

// The fields any of the actions may change.
void expectSameMemberState(const MeetingRoomState& a, const MeetingRoomState& b) {
    EXPECT_EQ(a.handRaised, b.handRaised);
    EXPECT_EQ(a.micEnabled, b.micEnabled);
    EXPECT_EQ(a.camEnabled, b.camEnabled);
    EXPECT_EQ(a.downgradeRemaining, b.downgradeRemaining);
    EXPECT_EQ(a.participants, b.participants);
    EXPECT_EQ(a.activeCameras, b.activeCameras);
    EXPECT_EQ(a.signinResults, b.signinResults);
}

TEST_P(MeetingRoomOfflineTest, OfflineTheActionIsRefusedAndNothingChanges) {
    joined(hostReply());
    if (GetParam().before) GetParam().before(*this);
    // A copy, so later changes in the room do not show up in it. The real microphone is not part
    // of the compared fields and is remembered separately.
    const MeetingRoomState before = state();
    const bool micBefore = localMicOn();
    socket_->connected = false;
    runAction();
    EXPECT_EQ(state().error, QStringLiteral("<offline>"));
    expectSameMemberState(state(), before);
    EXPECT_EQ(localMicOn(), micBefore);
    EXPECT_EQ(remote_->signins.calls, 0);
    if (GetParam().before) {
        // Only the heartbeat row started a countdown, and a keepSpeaking() that could not be sent
        // must leave it ticking. The std::string makes this a comparison of text and not of
        // pointers.
        EXPECT_EQ(clock_->activeTimers(MeetingRoomNotifier::kDowngradeTick),
                  std::string(GetParam().event) == "meeting.speaking_heartbeat" ? 1 : 0);
    }
}

TEST_P(MeetingRoomOfflineTest, OnlineTheEventGoesOut) {
    joined(hostReply());
    if (GetParam().before) GetParam().before(*this);
    socket_->sent.clear();
    runAction();
    const auto frames = socket_->sentOf(QLatin1String(GetParam().event));
    ASSERT_EQ(frames.size(), 1);
    QJsonObject expected = GetParam().sentData;
    expected.insert("meeting_id", kMeetingId);
    EXPECT_EQ(frames[0].data, expected);
    EXPECT_NE(state().error, QStringLiteral("<offline>"));
}

INSTANTIATE_TEST_SUITE_P(EveryAction, MeetingRoomOfflineTest, ::testing::ValuesIn(kActions),
                         [](const auto& info) { return "action" + std::to_string(info.index); });

TEST_F(MeetingRoomActionsTest, OnlineActionsChangeTheOwnState) {
    MeetingRoomNotifier& r = joined(hostReply());
    r.toggleHand();
    EXPECT_TRUE(r.state().handRaised);
    EXPECT_TRUE(r.state().participants[0].handRaisedAt);
    await(r.toggleMic());
    EXPECT_TRUE(r.state().micEnabled);
    EXPECT_EQ(r.state().participants[0].micEnabled, 1);
    EXPECT_TRUE(localMicOn());
    await(r.enableMonitor(othersSource()));
    EXPECT_TRUE(r.isMonitorEnabled(12));
}

TEST_F(MeetingRoomActionsTest, TurningTheMicrophoneOffOfflineStillMutesIt) {
    // Turning the microphone on needs the connection, turning it off does not: offline the device
    // is still muted, and the toast says that the others were not told.
    MeetingRoomNotifier& r = joined(hostReply());
    await(r.toggleMic());
    ASSERT_TRUE(localMicOn());
    socket_->connected = false;
    await(r.toggleMic());
    EXPECT_FALSE(localMicOn()) << "the others must stop hearing this member";
    EXPECT_FALSE(r.state().micEnabled);
    EXPECT_EQ(r.state().error, QStringLiteral("<offline, not told>"));
}

TEST_F(MeetingRoomActionsTest, DeviceRulesBeforeTheMediaRoom) {
    MeetingRoomNotifier& viewer = joined(joinReply(meeting_role::kViewer));
    await(viewer.toggleMic());
    EXPECT_EQ(viewer.state().error, QStringLiteral("<viewer needs hand>"));
    await(viewer.toggleCam());
    EXPECT_EQ(viewer.state().error, QStringLiteral("<viewer needs hand cam>"));
    EXPECT_TRUE(socket_->sentOf("meeting.mic_toggle").isEmpty());
    EXPECT_FALSE(viewer.state().micEnabled);
}

TEST_F(MeetingRoomActionsTest, WithoutMediaTheMicrophoneCannotBeTurnedOn) {
    // Has to precede joined(), because joining makes the media connection. The join itself still
    // succeeds, only without media.
    hub_->failNextConnect("unreachable");
    MeetingRoomNotifier& r = joined(joinReply(meeting_role::kSpeaker));
    await(r.toggleMic());
    EXPECT_EQ(r.state().error, QStringLiteral("<no media mic>"));
    EXPECT_FALSE(r.state().micEnabled);
}

// ---- Toast timing -------------------------------------------------------------------------------

TEST_F(MeetingRoomActionsTest, AToastStaysItsThreeSecondsWhateverElseChanges) {
    MeetingRoomNotifier& r = joined();
    socket_->connected = false;
    // The toast appears at 0 s. The two pushes at 1 s and 2 s change other state and must neither
    // clear it nor restart its time: at 2.999 s it is still shown, at 3 s it is gone.
    r.muteAll();
    ASSERT_EQ(r.state().error, QStringLiteral("<offline>"));
    clock_->advance(1s);
    push("meeting.speaking", {{"speaking_users", QJsonArray{2}}});
    clock_->advance(1s);
    push("meeting.participant_left", {{"user_id", kOther}});
    clock_->advance(999ms);
    EXPECT_EQ(r.state().error, QStringLiteral("<offline>"));
    clock_->advance(1ms);
    EXPECT_FALSE(r.state().error);
}

TEST_F(MeetingRoomActionsTest, AReplacedToastLivesItsOwnTime) {
    MeetingRoomNotifier& r = joined(joinReply(meeting_role::kViewer));
    socket_->connected = false;
    r.muteAll();
    clock_->advance(1s);
    // Replaces the toast at 1 s. The role is checked before the connection, so the text is about
    // the hand although the socket is down. The first timer comes due at 3 s and must not clear
    // it; the new toast goes at 4 s.
    r.toggleMic();
    settle();
    ASSERT_EQ(r.state().error, QStringLiteral("<viewer needs hand>"));
    clock_->advance(2s);
    EXPECT_EQ(r.state().error, QStringLiteral("<viewer needs hand>"))
        << "the first timer leaves it";
    clock_->advance(1s);
    EXPECT_FALSE(r.state().error);
}

TEST_F(MeetingRoomActionsTest, TheSameTextAgainIsANewToast) {
    MeetingRoomNotifier& r = joined();
    socket_->connected = false;
    r.muteAll();
    clock_->advance(2s);
    // Shown at 0 s and again at 2 s with equal text, so comparing texts could not tell the two
    // apart. The first toast's time is up at 3 s and must not clear the second, which goes at 5 s.
    r.muteAll();
    clock_->advance(1s);
    EXPECT_EQ(r.state().error, QStringLiteral("<offline>"));
    clock_->advance(2s);
    EXPECT_FALSE(r.state().error);
}

}  // namespace
}  // namespace app::testing
