/*
 * Runs a meeting room against fake servers, devices and clock, and checks that whatever it started
 * ends at the right moment. A test sets or holds the answers of the fakes first, since joining
 * uses them at once, then opens or joins the room and acts on its notifier or on the presence
 * object. settle() lets pending work run and advancing the clock brings timers due, so the usual
 * order is act, settle, advance, settle. Results are read from the room state, from call counters
 * on the fakes and from the media hub, which shows who is still connected whatever the room's own
 * state says.
 */
#include <gtest/gtest.h>

#include "core/notification/notification_service.h"
#include "engine/media/local_participant.h"
#include "engine/media/local_track_publication.h"
#include "engine/media/local_video_track.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "engine/media/remote_track_publication.h"
#include "features/meeting/providers/meeting_presence.h"
#include "tests/support/await.h"
#include "tests/unit/meeting_room/meeting_room_fixture.h"

namespace app::testing {
namespace {

using namespace std::chrono_literals;
using engine::media::TrackSource;
using testing_support::await;

// How long the live media of a room last: the end of the session, a leave that overtakes the
// media connection, the viewer's live stream and this computer's capture sources.
class MeetingRoomLifetimeTest : public MeetingRoomFixture {
protected:
    void SetUp() override {
        // The fixture's own set-up comes first because the lines below use its hub_.
        MeetingRoomFixture::SetUp();
        using engine::media::MediaDeviceKind;
        // The id cam-5 has to match the one ownSource(5) builds, or enabling that source would
        // name a device that is not in the list.
        hub_->setDevices({{"cam-0", "Camera", MediaDeviceKind::VideoInput},
                          {"cam-5", "Capture 5", MediaDeviceKind::VideoInput},
                          {"mic-0", "Microphone", MediaDeviceKind::AudioInput}});
        // The service is one instance for the whole process, so a flag left on by an earlier test
        // would still be on here.
        NotificationService::instance().inMeeting = false;
    }

    // Another member in the media room, speaking into a microphone.
    std::shared_ptr<engine::media::MediaRoom> speaker(qint64 userId = kOther) {
        // The caller keeps the returned pointer for the whole test, even where it is not read
        // again, because this helper holds no other reference to the room.
        auto room = hub_->createRoom();
        await(room->connect(
            QStringLiteral("ws://media.test:7880"),
            hub_->issueToken(QLatin1String(kMediaRoom), QStringLiteral("u-%1").arg(userId))));
        await(room->localParticipant()->setMicrophoneEnabled(true));
        settle(3);
        return room;
    }

    // The other member's microphone as this room sees it.
    std::shared_ptr<engine::media::RemoteTrackPublication> othersMic() {
        // Null means one of three things: no media room, the other member not seen in it, or no
        // audio published. It looks only for kOther, so a speaker() made with a different id is
        // not found here.
        if (!state().room) return nullptr;
        const auto peer = state().room->remoteParticipant(QStringLiteral("u-%1").arg(kOther));
        if (!peer) return nullptr;
        for (const auto& p : peer->remoteAudioTrackPublications()) return p;
        return nullptr;
    }

    // The channel number also makes the device id: channel 5 gives cam-5, and the video is then
    // published as monitor_source_ch_5_cam-5, the name the tests search for.
    static CameraPlayItem ownSource(qint64 channel) {
        CameraPlayItem c;
        c.channelId = channel;
        c.name = QStringLiteral("Desk");
        c.sourceType = camera_source_type::kLocalDevice;
        c.ownerUserId = kMe;
        c.localDeviceId = QStringLiteral("cam-%1").arg(channel);
        c.localAudioDeviceId = QStringLiteral("M");
        return c;
    }

    // Gives back every match and not just the first, so that a source published twice shows up as
    // a size of 2. Without a room or local participant the list is empty as well.
    QList<std::shared_ptr<engine::media::LocalTrackPublication>> ownPublications(
        const QString& name) {
        QList<std::shared_ptr<engine::media::LocalTrackPublication>> found;
        if (!state().room || !state().room->localParticipant()) return found;
        for (const auto& p : state().room->localParticipant()->localTrackPublications())
            if (p->name() == name) found.append(p);
        return found;
    }

    // Asks the hub and not the room state: a room may have dropped its own pointer while the media
    // server still counts the member in.
    bool inMediaRoom() {
        return hub_->participantIdentities(QLatin1String(kMediaRoom))
            .contains(QStringLiteral("u-%1").arg(kMe));
    }

    MeetingPresence& presence() { return container_->read(meetingPresenceProvider); }
};

// ---- The end of the session
// -----------------------------------------------------------------------

struct DepartCase {
    const char* name;
    // Chooses the join reply: a host joins with kMe as the meeting's host, anyone else as a plain
    // speaker.
    bool host;
    bool tellServer;
    // The number of leave calls expected at the server, which in these rows is 1 when tellServer
    // is set and 0 otherwise.
    int leaveRequests;
};

const DepartCase kDepartCases[] = {
    {"sign_out_as_speaker", false, true, 1},
    // A host goes to the sign-in as well: the meeting goes on without them.
    {"sign_out_as_host", true, true, 1},
    {"session_refused", false, false, 0},
};

class MeetingRoomDepartTable : public MeetingRoomLifetimeTest,
                               public ::testing::WithParamInterface<DepartCase> {};

// Starts the microphone, a capture source and the heartbeat before departing. The ASSERT lines
// prove that they run, since otherwise the zeros expected afterwards would hold without anything
// having been stopped.
TEST_P(MeetingRoomDepartTable, EverythingLiveEndsAndNothingIsAskedAfterwards) {
    const DepartCase& c = GetParam();
    joined(c.host ? joinReply(meeting_role::kHost, kMe) : joinReply(meeting_role::kSpeaker));
    auto peer = speaker();
    await(room().toggleMic());
    await(room().enableMonitor(ownSource(5)));
    // Speaking: the heartbeat runs until the end.
    const auto beats = [&] { return socket_->sentOf(QStringLiteral("meeting.speaking_heartbeat")).size(); };
    // Naming this member among the active speakers is what starts the heartbeat; publishing the
    // microphone alone is not relied on for it.
    hub_->setActiveSpeakers(QLatin1String(kMediaRoom), {QStringLiteral("u-%1").arg(kMe)});
    settle(3);
    ASSERT_GE(beats(), 1);
    ASSERT_TRUE(inMediaRoom());
    ASSERT_EQ(FakeDeviceReporter::alive, 1);
    ASSERT_TRUE(NotificationService::instance().inMeeting);
    // Joining may already have fetched the list, so the later check compares with this count and
    // not with zero.
    const int refreshes = remote_->participants.calls;

    await(presence().departAll(c.tellServer));
    settle();

    EXPECT_EQ(remote_->leave.calls, c.leaveRequests);
    EXPECT_FALSE(inMediaRoom()) << "the media server sees the member leave";
    EXPECT_EQ(FakeDeviceReporter::alive, 0);
    EXPECT_EQ(roomHandlers(), 0);
    EXPECT_EQ(endpoints_->current, QStringLiteral("D")) << "the capture source's input went back";
    EXPECT_FALSE(NotificationService::instance().inMeeting);
    // Counted after the departure, so a heartbeat sent on the way out is allowed and only one from
    // a surviving timer fails the test.
    const auto beatsAtTheEnd = beats();
    // Gives a timer that was not cancelled 65 seconds of clock time to fire in before the counters
    // are compared.
    clock_->advance(65s);
    settle();
    EXPECT_EQ(remote_->participants.calls, refreshes) << "no refresh after the end";
    EXPECT_EQ(beats(), beatsAtTheEnd) << "no heartbeat after the end";
}

// The names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores, and they must differ from each other.
INSTANTIATE_TEST_SUITE_P(Session, MeetingRoomDepartTable, ::testing::ValuesIn(kDepartCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct JoiningCase {
    const char* name;
    bool tellServer;
    // False leaves the held join without a value to answer with, so its release brings no accepted
    // reply.
    bool joinAccepted;
    int leaveRequests;
};

// A leave is due only when both flags are true: the server is to be told and it has accepted the
// member. Either one being false gives 0.
const JoiningCase kJoiningCases[] = {
    // The server counts the member in with its reply: it hears the leave, or a ghost stays.
    {"sign_out", true, true, 1},
    {"sign_out_join_refused", true, false, 0},
    {"session_refused", false, true, 0},
};

class MeetingRoomJoiningDepartTable : public MeetingRoomLifetimeTest,
                                      public ::testing::WithParamInterface<JoiningCase> {};

TEST_P(MeetingRoomJoiningDepartTable, ARoomStillJoiningIsDepartedFromToo) {
    const JoiningCase& c = GetParam();
    // Held before open(), so that the join request stays unanswered and the room is still
    // connecting when the departure starts.
    remote_->join.held = true;
    if (c.joinAccepted) remote_->join.value = joinReply();
    open();
    ASSERT_EQ(state().status, RoomStatus::connecting);
    // Started without being awaited, because the join it may have to wait for is released only
    // further down.
    QCoro::Task<void> departing = presence().departAll(c.tellServer);
    settle();
    EXPECT_EQ(FakeDeviceReporter::alive, 0) << "nothing live while the reply is awaited";
    remote_->join.held = false;
    await(std::move(departing));
    settle();
    EXPECT_EQ(remote_->leave.calls, c.leaveRequests);
    // An accepted join must not carry on into the meeting once the departure has begun, so the
    // member list is not fetched even once.
    EXPECT_EQ(remote_->participants.calls, 0);
    EXPECT_FALSE(inMediaRoom());
    EXPECT_EQ(FakeDeviceReporter::alive, 0);
}

INSTANTIATE_TEST_SUITE_P(Session, MeetingRoomJoiningDepartTable, ::testing::ValuesIn(kJoiningCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Bounds the wait for the reply from both sides: the departure is still pending while the clock
// stands still and done once two seconds have passed.
TEST_F(MeetingRoomLifetimeTest, ASignOutWaitsForAnUnansweredJoinOnlyBriefly) {
    remote_->join.held = true;
    remote_->join.value = joinReply();
    open();
    ASSERT_EQ(state().status, RoomStatus::connecting);
    QCoro::Task<void> departing = presence().departAll(true);
    settle();
    ASSERT_FALSE(departing.isReady()) << "the reply is waited for a moment";
    clock_->advance(2s);
    settle();
    EXPECT_TRUE(departing.isReady()) << "the sign-out goes on without the reply";
    // A reply after the wait sends no leave: the next user's session may be up by then.
    remote_->join.held = false;
    // Lets the late reply arrive after the departure has finished; it must neither send a leave
    // nor bring the room to life.
    settle();
    EXPECT_EQ(remote_->leave.calls, 0);
    EXPECT_EQ(remote_->participants.calls, 0);
    EXPECT_EQ(FakeDeviceReporter::alive, 0);
}

TEST_F(MeetingRoomLifetimeTest, ALeaveWhileTheMediaRoomConnectsStartsNoReporter) {
    // Holding the media connection separates two steps: the meeting server's reply already makes
    // the status connected while the media room is still on its way.
    hub_->holdConnects(true);
    remote_->join.value = joinReply();
    remote_->participants.value.participants = {member(kMe, QStringLiteral("Me"))};
    MeetingRoomNotifier& r = open();
    ASSERT_EQ(state().status, RoomStatus::connected);
    EXPECT_TRUE(await(r.leave()));
    // The connection completes only after the leave. Whatever continues from it has to notice that
    // the room was left, or it would start the reporter and the subscription for a meeting that is
    // over.
    hub_->releaseHeldConnects();
    settle();
    clock_->advance(65s);
    settle();
    EXPECT_EQ(FakeDeviceReporter::reports, 0);
    EXPECT_EQ(FakeDeviceReporter::alive, 0);
    EXPECT_EQ(roomHandlers(), 0);
    EXPECT_TRUE(socket_->sentOf(QStringLiteral("meeting.subscribe")).isEmpty());
    EXPECT_FALSE(inMediaRoom());
}

// ---- The in-meeting flag
// --------------------------------------------------------------------------

TEST_F(MeetingRoomLifetimeTest, TheInMeetingFlagHoldsWhileAnyRoomIsJoined) {
    // Two rooms share one flag, so closing the first must not clear it while the second is joined;
    // only the last leave does.
    joined();
    EXPECT_TRUE(NotificationService::instance().inMeeting);
    // A second meeting joined before the first goes, as when the embedded meeting is replaced.
    const MeetingRoomParams second{kMeetingId + 1, std::nullopt};
    // The prepared reply still names the first meeting, so its id is changed before the second
    // room sends its join.
    remote_->join.value->meeting.id = second.meetingId;
    // Listening creates the second room and keeps it in use until watchSecond is cancelled at the
    // end.
    engine::Subscription watchSecond = container_->listen(
        meetingRoomProvider(second), [](const MeetingRoomState&, const MeetingRoomState&) {});
    settle();
    ASSERT_EQ(container_->readState(meetingRoomProvider(second)).status, RoomStatus::connected);
    close();
    EXPECT_FALSE(roomExists());
    EXPECT_TRUE(NotificationService::instance().inMeeting) << "the second room is still joined";
    await(container_->read(meetingRoomProvider(second)).leave());
    EXPECT_FALSE(NotificationService::instance().inMeeting);
    watchSecond.cancel();
}

// ---- The viewer's live stream
// ---------------------------------------------------------------------

TEST_F(MeetingRoomLifetimeTest, AViewerOnTheLiveStreamHearsNothingFromTheRoom) {
    // The microphone is published before the viewer joins, so it is an existing track that must be
    // left out and not merely one that arrives later.
    auto peer = speaker();
    remote_->hls.value = QStringLiteral("http://media.test/live/7/index.m3u8");
    joined(joinReply(meeting_role::kViewer));
    settle();
    ASSERT_TRUE(state().hlsUrl);
    const auto mic = othersMic();
    ASSERT_TRUE(mic);
    // Two separate checks: the room does not ask for the track, and no track has been received
    // either.
    EXPECT_FALSE(mic->isDesired());
    EXPECT_FALSE(mic->track()) << "the stream carries the sound already";
}

TEST_F(MeetingRoomLifetimeTest, TheLiveViewStopsWithTheSession) {
    remote_->hls.value = QStringLiteral("http://media.test/live/7/index.m3u8");
    joined(joinReply(meeting_role::kViewer));
    ASSERT_TRUE(state().hlsUrl);
    await(presence().departAll(true));
    EXPECT_FALSE(state().hlsUrl) << "the page lets its player go";
}

// A kicked viewer hears the stream no more: the address goes, and a fetch or retry still running
// sets none.
enum class KickedWhile { watching, fetching };

class MeetingRoomKickedViewerTable : public MeetingRoomLifetimeTest,
                                     public ::testing::WithParamInterface<KickedWhile> {};

// Covers an address already in use and one still being fetched; neither may leave the viewer with
// a stream after the kick.
TEST_P(MeetingRoomKickedViewerTable, TheLiveStreamStopsAndStaysStopped) {
    const QString url = QStringLiteral("http://media.test/live/7/index.m3u8");
    remote_->hls.value = url;
    if (GetParam() == KickedWhile::fetching) remote_->hls.held = true;
    joined(joinReply(meeting_role::kViewer));
    settle();
    ASSERT_EQ(state().hlsUrl.has_value(), GetParam() == KickedWhile::watching);

    push(QStringLiteral("meeting.kicked"), {{"meeting_id", kMeetingId}});
    settle();
    ASSERT_EQ(state().status, RoomStatus::ended);
    // The released fetch needs an address to bring, since an empty hlsUrl would otherwise prove
    // nothing about the kick.
    remote_->hls.value = url;
    remote_->hls.held = false;
    settle();
    // Retries come three seconds apart, so ten seconds would show any that survived; the count
    // must stay at the one fetch made on joining.
    clock_->advance(10s);
    settle();
    EXPECT_FALSE(state().hlsUrl) << "the page lets its player go";
    EXPECT_EQ(remote_->hls.calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Kicked, MeetingRoomKickedViewerTable,
                         ::testing::Values(KickedWhile::watching, KickedWhile::fetching),
                         [](const auto& info) {
                             return std::string(info.param == KickedWhile::watching ? "watching"
                                                                                    : "fetching");
                         });

TEST_F(MeetingRoomLifetimeTest, AViewerWithoutTheLiveStreamHearsTheRoom) {
    auto peer = speaker();
    remote_->hls.value = std::nullopt;
    joined(joinReply(meeting_role::kViewer));
    // The first try is made on joining and the next two after three seconds each. Settling between
    // the steps lets the second try fail and set its timer before the clock moves again.
    clock_->advance(3s);
    settle();
    clock_->advance(3s);
    settle();
    ASSERT_TRUE(state().hlsUnavailable);
    const auto mic = othersMic();
    ASSERT_TRUE(mic);
    EXPECT_TRUE(mic->track()) << "the grid fallback";
}

TEST_F(MeetingRoomLifetimeTest, TheLiveStreamArrivingLaterStopsTheSoundUntilSpeakingAgain) {
    auto peer = speaker();
    remote_->hls.value = QStringLiteral("http://media.test/live/7/index.m3u8");
    joined(joinReply(meeting_role::kSpeaker));
    // An address is available from the start, but a speaker does not use it and hears the room
    // until the role changes to viewer.
    ASSERT_TRUE(othersMic() && othersMic()->track());

    push(QStringLiteral("meeting.role_changed"),
         {{"user_id", kMe}, {"new_role", meeting_role::kViewer}});
    settle();
    ASSERT_TRUE(state().hlsUrl);
    EXPECT_FALSE(othersMic()->track());

    push(QStringLiteral("meeting.role_changed"),
         {{"user_id", kMe}, {"new_role", meeting_role::kSpeaker}});
    settle();
    EXPECT_FALSE(state().hlsUrl);
    EXPECT_TRUE(othersMic()->track());
}

// ---- This computer's capture sources
// --------------------------------------------------------------

TEST_F(MeetingRoomLifetimeTest, TheOwnCaptureSourceStopsWhileOffline) {
    MeetingRoomNotifier& r = joined();
    await(r.enableMonitor(ownSource(5)));
    const auto published = ownPublications(QStringLiteral("monitor_source_ch_5_cam-5"));
    ASSERT_EQ(published.size(), 1);
    // Taken before the stop, because the publication is gone from the list afterwards and the
    // device could no longer be checked through it.
    const auto track =
        std::static_pointer_cast<engine::media::LocalVideoTrack>(published.first()->track());
    // Disconnected only after the source is on, so the stop alone happens offline: it succeeds on
    // this computer and the error says that the others were not told.
    socket_->connected = false;

    await(r.disableMonitor(5));
    settle();
    EXPECT_TRUE(ownPublications(QStringLiteral("monitor_source_ch_5_cam-5")).isEmpty());
    EXPECT_TRUE(track->isStopped()) << "the device is let go";
    EXPECT_FALSE(r.isMonitorEnabled(5));
    EXPECT_EQ(endpoints_->current, QStringLiteral("D"));
    EXPECT_EQ(state().error, QStringLiteral("<offline, not told>"));
}

TEST_F(MeetingRoomLifetimeTest, ADoublePressPublishesTheCaptureSourceOnce) {
    MeetingRoomNotifier& r = joined();
    // The delay keeps the first enable busy switching the input while the second one starts.
    endpoints_->setDelay = 50ms;
    auto first = r.enableMonitor(ownSource(5));
    auto second = r.enableMonitor(ownSource(5));
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(ownPublications(QStringLiteral("monitor_source_ch_5_cam-5")).size(), 1);
    EXPECT_EQ(state().activeCameras.size(), 1);
    EXPECT_EQ(socket_->sentOf(QStringLiteral("meeting.monitor_toggle")).size(), 1);

    // One stop has to be enough: a second publication hidden behind the first would stay here.
    await(r.disableMonitor(5));
    settle();
    EXPECT_TRUE(ownPublications(QStringLiteral("monitor_source_ch_5_cam-5")).isEmpty())
        << "nothing is left that cannot be stopped";
}

}  // namespace
}  // namespace app::testing
