/*
 * Checks how a meeting room joins, what it leaves behind when it fails or is disposed, and how it
 * refreshes members and counts time. A test scripts the replies first and then opens the room,
 * since opening starts the join. One table alters the reply or the server and checks the final
 * state; another holds the join at one of its waits, disposes the room and releases the answer
 * afterwards. Counts of socket handlers, timers, device reporters and media participants show
 * whether anything remains.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/media/media_room.h"
#include "tests/unit/meeting_room/meeting_room_fixture.h"

namespace app::testing {
namespace {

using namespace std::chrono_literals;

class MeetingRoomJoinTest : public MeetingRoomFixture {};

TEST_F(MeetingRoomJoinTest, AJoinSetsUpTheRoomInOrder) {
    // joinReply() sets no recording flag, so the recording seen below comes from this lookup.
    remote_->activeRecording.value = QJsonObject{{"id", 5}};
    MeetingRoomNotifier& r = joined(joinReply(meeting_role::kSpeaker));

    EXPECT_EQ(r.state().meeting->title, QStringLiteral("Weekly"));
    EXPECT_EQ(r.state().participantCount(), 2);
    EXPECT_EQ(r.state().myUserId, kMe);
    EXPECT_TRUE(r.state().isRecording) << "a member who joins during a recording sees it";
    EXPECT_EQ(r.state().activeRecordingId, 5);
    ASSERT_TRUE(r.state().room);
    EXPECT_TRUE(r.state().room->isConnected());
    // The other member is in the server's list but has no client in the hub, hence a single
    // identity.
    EXPECT_EQ(hub_->participantIdentities(QLatin1String(kMediaRoom)), QStringList{"u-1"});
    EXPECT_EQ(FakeDeviceReporter::alive, 1);
    EXPECT_EQ(FakeDeviceReporter::reports, 1);
    EXPECT_EQ(FakeDeviceReporter::heartbeats, 1);
    // The sum over the meeting events and the reconnect event; registering one more of these
    // handlers in the room changes it.
    EXPECT_EQ(roomHandlers(), 22);
    ASSERT_EQ(socket_->sentOf("meeting.subscribe").size(), 1);
    EXPECT_EQ(socket_->sentOf("meeting.subscribe")[0].data,
              (QJsonObject{{"meeting_id", kMeetingId}}));
    // Timers are told apart by interval. The speaking heartbeat runs because the reply made this
    // member a speaker.
    EXPECT_EQ(clock_->activeTimers(MeetingRoomNotifier::kRefreshInterval), 1);
    EXPECT_EQ(clock_->activeTimers(MeetingRoomNotifier::kSpeakingHeartbeatInterval), 1);
}

struct JoinCase {
    const char* name;
    // Changes the fixture's join reply (already set) or the server.
    std::function<void(MeetingRoomFixture&, FakeMeetingRoomRemote&, JoinMeetingResult&)> script;
    std::function<void(const MeetingRoomState&, const FakeMeetingRoomSocket&)> expect;
    bool refuse = false;  // the server answers the join with a refusal
};

class MeetingRoomJoinOutcomeTest : public MeetingRoomFixture,
                                   public ::testing::WithParamInterface<JoinCase> {};

// Returns void so that ASSERT can stop before an empty error is read. A failed join must not have
// subscribed either.
void failedWith(const MeetingRoomState& s, const FakeMeetingRoomSocket& socket,
                const QString& prefix) {
    EXPECT_EQ(s.status, RoomStatus::error);
    ASSERT_TRUE(s.error);
    EXPECT_TRUE(s.error->startsWith(prefix)) << s.error->toStdString();
    EXPECT_TRUE(socket.sentOf("meeting.subscribe").isEmpty());
}

TEST_P(MeetingRoomJoinOutcomeTest, EndsAsExpected) {
    const JoinCase& c = GetParam();
    remote_->join.value = joinReply();
    remote_->participants.value.participants = {member(kMe, "Me"), member(kOther, "Other")};
    // The script edits the reply in place, so a good one is set first; a refusal clears it only
    // afterwards, or there would be nothing to edit.
    c.script(*this, *remote_, *remote_->join.value);
    if (c.refuse) remote_->join.value = std::nullopt;
    open();
    c.expect(state(), *socket_);
    // Holds for all rows that end in error: whatever the join had set up by then has to be gone.
    if (state().status == RoomStatus::error) {
        EXPECT_EQ(roomHandlers(), 0);
        EXPECT_EQ(clock_->activeTimers(MeetingRoomNotifier::kRefreshInterval), 0);
        EXPECT_EQ(FakeDeviceReporter::alive, 0);
    }
}

const JoinCase kJoinCases[] = {
    {"refused join", [](MeetingRoomFixture&, FakeMeetingRoomRemote&, JoinMeetingResult&) {},
     [](const MeetingRoomState& s, const FakeMeetingRoomSocket& ws) {
         failedWith(s, ws, "<join failed>");
     },
     true},
    {"wrong password refused",
     [](MeetingRoomFixture& f, FakeMeetingRoomRemote&, JoinMeetingResult&) {
         // Part of the provider's parameters, so it is set before the room is opened. The refusal
         // comes from the flag at the end of the row, not from this value.
         f.params_.password = QStringLiteral("bad");
     },
     [](const MeetingRoomState& s, const FakeMeetingRoomSocket& ws) {
         failedWith(s, ws, "<join failed>");
     },
     true},
    {"join request fails in transport",
     [](MeetingRoomFixture&, FakeMeetingRoomRemote& r, JoinMeetingResult&) {
         r.join.failure = transportFailure();
     },
     [](const MeetingRoomState& s, const FakeMeetingRoomSocket& ws) {
         failedWith(s, ws, "<network error>");
     }},
    {"participants request fails",
     [](MeetingRoomFixture&, FakeMeetingRoomRemote& r, JoinMeetingResult&) {
         r.participants.failure = transportFailure("reset");
     },
     [](const MeetingRoomState& s, const FakeMeetingRoomSocket& ws) {
         failedWith(s, ws, "<network error>");
     }},
    {"participants refused: joined with nobody listed yet",
     [](MeetingRoomFixture&, FakeMeetingRoomRemote& r, JoinMeetingResult&) {
         // A refusal is an answer, so the room stays connected with an empty list, where the
         // transport failure above ends the join.
         r.participants.value = {.participants = {},
                                 .refusal = MeetingApiRefusal{.code = 1, .message = "no"}};
     },
     [](const MeetingRoomState& s, const FakeMeetingRoomSocket&) {
         EXPECT_EQ(s.status, RoomStatus::connected);
         EXPECT_TRUE(s.participants.isEmpty());
     }},
    {"speaker with mic in an audio-only meeting",
     [](MeetingRoomFixture&, FakeMeetingRoomRemote&, JoinMeetingResult& j) {
         j.role = meeting_role::kSpeaker;
         j.micEnabled = 1;
         j.meeting.meetingType = meeting_type::kAudioOnly;
     },
     [](const MeetingRoomState& s, const FakeMeetingRoomSocket&) {
         EXPECT_EQ(s.myRole, meeting_role::kSpeaker);
         EXPECT_TRUE(s.micEnabled);
         EXPECT_FALSE(s.camEnabled);
         EXPECT_TRUE(s.isAudioOnly);
         EXPECT_FALSE(s.isHost());
     }},
    {"viewer with camera in a video meeting",
     [](MeetingRoomFixture&, FakeMeetingRoomRemote&, JoinMeetingResult& j) {
         j.role = meeting_role::kViewer;
         j.camEnabled = 1;
     },
     [](const MeetingRoomState& s, const FakeMeetingRoomSocket&) {
         EXPECT_EQ(s.myRole, meeting_role::kViewer);
         EXPECT_FALSE(s.micEnabled);
         EXPECT_TRUE(s.camEnabled);
         EXPECT_FALSE(s.isAudioOnly);
     }},
    {"host by role when the record names no host",
     [](MeetingRoomFixture&, FakeMeetingRoomRemote&, JoinMeetingResult& j) {
         j.role = meeting_role::kHost;
         // No host on record, so the role decides. The next two rows show that a named host wins
         // over the role: with 9 a host by role is not the host, and with 1 a viewer is.
         j.meeting.hostId = 0;
     },
     [](const MeetingRoomState& s, const FakeMeetingRoomSocket&) { EXPECT_TRUE(s.isHost()); }},
    {"not host by role when the record names another host",
     [](MeetingRoomFixture&, FakeMeetingRoomRemote&, JoinMeetingResult& j) {
         j.role = meeting_role::kHost;
         j.meeting.hostId = 9;
     },
     [](const MeetingRoomState& s, const FakeMeetingRoomSocket&) { EXPECT_FALSE(s.isHost()); }},
    {"host by record as a viewer",
     [](MeetingRoomFixture&, FakeMeetingRoomRemote&, JoinMeetingResult& j) {
         j.role = meeting_role::kViewer;
         j.meeting.hostId = MeetingRoomFixture::kMe;
     },
     [](const MeetingRoomState& s, const FakeMeetingRoomSocket&) { EXPECT_TRUE(s.isHost()); }},
    {"media server unreachable: joined without media",
     [](MeetingRoomFixture& f, FakeMeetingRoomRemote&, JoinMeetingResult&) {
         f.hub_->failNextConnect("unreachable");
     },
     [](const MeetingRoomState& s, const FakeMeetingRoomSocket& ws) {
         EXPECT_EQ(s.status, RoomStatus::connected);
         EXPECT_FALSE(s.room);
         EXPECT_EQ(ws.sentOf("meeting.subscribe").size(), 1);
     }},
    {"recording lookup fails: joined, not recording",
     [](MeetingRoomFixture&, FakeMeetingRoomRemote& r, JoinMeetingResult&) {
         // Unlike the member list, this lookup may fail without failing the join; the room then
         // shows no recording.
         r.activeRecording.failure = transportFailure();
     },
     [](const MeetingRoomState& s, const FakeMeetingRoomSocket&) {
         EXPECT_EQ(s.status, RoomStatus::connected);
         EXPECT_FALSE(s.isRecording);
         EXPECT_FALSE(s.activeRecordingId);
     }},
};

INSTANTIATE_TEST_SUITE_P(Outcomes, MeetingRoomJoinOutcomeTest, ::testing::ValuesIn(kJoinCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(MeetingRoomJoinTest, ThePasswordGoesWithTheJoin) {
    params_.password = QStringLiteral("s3cret");
    joined();
    EXPECT_EQ(remote_->joinPassword, QStringLiteral("s3cret"));
}

TEST_F(MeetingRoomJoinTest, ASpeakerSendsHeartbeatsOnlyWhileSpeakingAndViewersNone) {
    joined(joinReply(meeting_role::kViewer));
    EXPECT_EQ(clock_->activeTimers(MeetingRoomNotifier::kSpeakingHeartbeatInterval), 0);
    push("meeting.role_changed", {{"user_id", kMe}, {"new_role", meeting_role::kSpeaker}});
    EXPECT_EQ(clock_->activeTimers(MeetingRoomNotifier::kSpeakingHeartbeatInterval), 1);
    // The timer runs, but nothing in the test makes this member speak, so nothing may be sent.
    clock_->advance(10s);
    EXPECT_TRUE(socket_->sentOf("meeting.speaking_heartbeat").isEmpty()) << "silent";
    push("meeting.role_changed", {{"user_id", kMe}, {"new_role", meeting_role::kViewer}});
    EXPECT_EQ(clock_->activeTimers(MeetingRoomNotifier::kSpeakingHeartbeatInterval), 0);
}

// ---- Disposal while the join waits --------------------------------------------------------------

struct WaitCase {
    const char* name;
    // True stops the join at one request or at the media connect; false lets it go on.
    std::function<void(MeetingRoomFixture&, bool hold)> hold;
};

class MeetingRoomDisposalTest : public MeetingRoomFixture,
                                public ::testing::WithParamInterface<WaitCase> {};

TEST_P(MeetingRoomDisposalTest, LeavesNothingBehind) {
    remote_->join.value = joinReply();
    remote_->participants.value.participants = {member(kMe, "Me")};
    GetParam().hold(*this, true);
    open();
    EXPECT_NE(state().status, RoomStatus::error);
    // The handlers come after the last of the waits, so there are none yet whichever row runs.
    EXPECT_EQ(roomHandlers(), 0) << "still waiting";
    close();
    EXPECT_FALSE(roomExists());
    // The answer arrives when the room no longer exists: the join may resume, but has to end
    // without leaving a handler, timer, reporter or media client.
    GetParam().hold(*this, false);
    settle();

    EXPECT_EQ(roomHandlers(), 0);
    EXPECT_EQ(clock_->activeTimers(), 0);
    EXPECT_EQ(FakeDeviceReporter::alive, 0);
    EXPECT_EQ(FakeDeviceReporter::reports, 0);
    EXPECT_TRUE(socket_->sentOf("meeting.subscribe").isEmpty());
    EXPECT_TRUE(hub_->participantIdentities(QLatin1String(kMediaRoom)).isEmpty());
}

const WaitCase kWaits[] = {
    {"join reply", [](MeetingRoomFixture& f, bool h) { f.remote_->join.held = h; }},
    {"participants", [](MeetingRoomFixture& f, bool h) { f.remote_->participants.held = h; }},
    {"recording lookup",
     [](MeetingRoomFixture& f, bool h) { f.remote_->activeRecording.held = h; }},
    {"media room",
     [](MeetingRoomFixture& f, bool h) {
         auto& hub = *f.hub_;
         hub.holdConnects(h);
         // Connects already waiting are released explicitly, so the connect completes after the
         // disposal and the hub must still end up empty.
         if (!h) hub.releaseHeldConnects();
     }},
};

INSTANTIATE_TEST_SUITE_P(EachWait, MeetingRoomDisposalTest, ::testing::ValuesIn(kWaits),
                         [](const auto& info) { return "wait" + std::to_string(info.index); });

TEST_F(MeetingRoomJoinTest, DisposingAJoinedRoomCleansUpOnce) {
    joined();
    close();
    EXPECT_EQ(roomHandlers(), 0);
    EXPECT_EQ(clock_->activeTimers(), 0);
    EXPECT_EQ(FakeDeviceReporter::alive, 0);
    // Exactly one, so the cleanup must not run twice.
    EXPECT_EQ(socket_->sentOf("meeting.unsubscribe").size(), 1);
    EXPECT_TRUE(hub_->participantIdentities(QLatin1String(kMediaRoom)).isEmpty());
}

// ---- Member refresh -----------------------------------------------------------------------------

TEST_F(MeetingRoomJoinTest, MembersAreRefreshedEveryThirtySecondsAndARefusalKeepsThem) {
    MeetingRoomNotifier& r = joined();
    // The join has made requests of its own, so the refresh is measured from here.
    const int before = remote_->participants.calls;

    // Neo replaces Other, so the count stays 2 and the name shows that the list is new.
    remote_->participants.value.participants = {member(kMe, "Me"), member(3, "Neo")};
    // One second short of the interval: 29 s send nothing and the 30th brings one request.
    clock_->advance(29s);
    settle();
    EXPECT_EQ(remote_->participants.calls, before);
    clock_->advance(1s);
    settle();
    EXPECT_EQ(remote_->participants.calls, before + 1);
    ASSERT_EQ(r.state().participantCount(), 2);
    EXPECT_EQ(r.state().participants[1].name, QStringLiteral("Neo"));

    // The refused reply has an empty list; taking it over would empty the room, so the members of
    // the last good reply stay.
    remote_->participants.value = {.participants = {}, .refusal = MeetingApiRefusal{.code = 500}};
    clock_->advance(30s);
    settle();
    EXPECT_EQ(r.state().participantCount(), 2) << "a refused list is no empty meeting";

    remote_->participants.failure = transportFailure();
    clock_->advance(30s);
    settle();
    EXPECT_EQ(r.state().participantCount(), 2);
}

// ---- Elapsed time -------------------------------------------------------------------------------

TEST_F(MeetingRoomJoinTest, ElapsedTimeCountsFromTheMeetingsStartWhenTheReplyHasOne) {
    JoinMeetingResult reply = joinReply();
    // One hour before the fake clock's time: 3600 s plus the 5 s advanced below give 01:00:05.
    reply.meeting.actualStartAt = clock_->now().addSecs(-3600);
    MeetingRoomNotifier& r = joined(reply);
    clock_->advance(5s);
    EXPECT_EQ(r.elapsedText(), QStringLiteral("01:00:05"));
}

TEST_F(MeetingRoomJoinTest, ElapsedTimeCountsFromTheJoinWithoutAStartTime) {
    MeetingRoomNotifier& r = joined();
    // Counted from the join, 65 s read as one minute and five seconds; settle() leaves the fake
    // clock alone, so the wait for the join adds nothing.
    clock_->advance(65s);
    EXPECT_EQ(r.elapsedText(), QStringLiteral("00:01:05"));
}

}  // namespace
}  // namespace app::testing
