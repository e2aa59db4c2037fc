/*
 * Builds a meeting room around fakes, so that a test can script the server, the socket, the clock,
 * the audio endpoints and the media hub. SetUp() fills the shared environment and hands it with
 * the remote and the socket to a new provider container; open() then watches the room, which
 * starts the join. The test keeps pointers to the same fakes, so it can change replies or read
 * calls while the room runs. Joining and disposal go on in the event loop, which settle() turns.
 */
#include "tests/unit/meeting_room/meeting_room_fixture.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QTest>

#include "engine/media/media_error.h"
#include "features/meeting/providers/meeting_room_events.h"
#include "tests/support/placeholder_texts.h"

namespace app::testing {

void MeetingRoomFixture::SetUpTestSuite() {
    testing_support::installPlaceholderTexts(QJsonObject{
        {"common.networkError", "<network error>"},
        {"meeting.joinMeetingFailed", "<join failed>"},
        {"meeting.connectFailed", "<connect failed: {0}>"},
        {"meeting.hostCannotLeave", "<host cannot leave>"},
        {"meeting.onlyHostCanEnd", "<only host can end>"},
        {"meeting.kickedOut", "<kicked out>"},
        {"meeting.viewerNeedHand", "<viewer needs hand>"},
        {"meeting.viewerNeedHandCam", "<viewer needs hand cam>"},
        {"meeting.mediaNotConnectedMic", "<no media mic>"},
        {"meeting.mediaNotConnectedCam", "<no media cam>"},
        {"meeting.micToggleFailed", "<mic failed: {0}>"},
        {"meeting.camToggleFailed", "<cam failed: {0}>"},
        {"meeting.signinStarted", "<signin started>"},
        {"meeting.signinFailed", "<signin failed>"},
        {"meeting.signinFailedWith", "<signin failed: {0}>"},
        {"meeting.mediaNotConnectedShare", "<no media share>"},
        {"meeting.noScreenFound", "<no screen>"},
        {"meeting.shareStartFailed", "<share start failed: {0}>"},
        {"meeting.shareStopFailed", "<share stop failed: {0}>"},
        {"meeting.actionOffline", "<offline>"},
        {"meeting.offlineNotTold", "<offline, not told>"},
        {"meeting.leaveRefused", "<leave refused>"},
        {"meeting.leaveFailed", "<leave failed: {0}>"},
        {"meeting.endRefused", "<end refused>"},
        {"meeting.endFailed", "<end failed: {0}>"},
        {"meeting.mediaServerFailed", "<media failed: {0}>"},
        {"meeting.hostOnlyRecord", "<host only record>"},
        {"meeting.startRecordFailed", "<start record failed>"},
        {"meeting.startRecordFailedWith", "<start record failed: {0}>"},
        {"meeting.getRecordingFailed", "<get recording failed: {0}>"},
        {"meeting.noActiveRecording", "<no active recording>"},
        {"meeting.stopRecordFailed", "<stop record failed>"},
        {"meeting.stopRecordFailedWith", "<stop record failed: {0}>"},
    });
}

void MeetingRoomFixture::SetUp() {
    // These counters are static and outlive a test, so without the reset a leftover count would
    // spoil the next test's exact checks.
    FakeDeviceReporter::alive = 0;
    FakeDeviceReporter::reports = 0;
    FakeDeviceReporter::heartbeats = 0;
    FakeDeviceReporter::present.clear();
    FakeDeviceReporter::presentAtReports.clear();
    hub_ = std::make_unique<engine::media::FakeMediaHub>();
    env_->clock = clock_;
    env_->currentUserId = [] { return kMe; };
    env_->makeDeviceReporter = [] { return std::make_unique<FakeDeviceReporter>(); };
    // Not owned: the hub outlives every room of a test.
    env_->mediaEngine = [this] {
        // The aliasing constructor takes an empty owner and the hub's address: the pointer works
        // as usual, yet dropping the last copy deletes nothing.
        return std::shared_ptr<engine::media::MediaEngine>(std::shared_ptr<void>{}, hub_.get());
    };
    env_->normalizeMediaAddress = [](QString url) { return url; };
    env_->audioEndpoints = endpoints_->endpoints();
    env_->preferences = prefs_;
    container_ = std::make_unique<engine::ProviderContainer>(std::vector<engine::Override>{
        meetingRoomRemoteProvider.overrideWithValue(remote_),
        meetingRoomSocketProvider.overrideWithValue(socket_),
        meetingRoomEnvironmentProvider.overrideWithValue(env_),
    });
}

MonitorInputGuard::Endpoints FakeAudioEndpoints::endpoints() {
    // Weak, so the callbacks kept in the environment do not prolong the fake's life; once it is
    // gone, a read gives no value and a set gives false.
    std::weak_ptr<FakeAudioEndpoints> weak = shared_from_this();
    return MonitorInputGuard::Endpoints{
        .getDefaultInput = [weak]() -> QCoro::Task<std::optional<QString>> {
            const auto self = weak.lock();
            if (!self || self->readFails) co_return std::nullopt;
            // A copy: the task's promise moves from what it is given.
            std::optional<QString> current = self->current;
            co_return current;
        },
        .setDefaultInput = [weak](QString id) -> QCoro::Task<bool> {
            // With a delay of 50 ms the default changes only after the wait, and a read in between
            // still sees the old one; with 0 the set completes without suspending.
            if (const auto self = weak.lock(); self && self->setDelay.count() > 0)
                co_await QCoro::sleepFor(self->setDelay);
            const auto self = weak.lock();
            if (!self) co_return false;
            self->current = id;
            self->history.append(id);
            co_return true;
        },
    };
}

void MeetingRoomFixture::TearDown() {
    // The order matters: the room loses its watcher, then the container goes, and three turns of
    // the event loop let pending work finish while the hub, which rooms use without owning it,
    // still exists.
    watch_.cancel();
    container_.reset();
    settle(3);
    hub_.reset();
}

// With the default arguments user 1 is a speaker with microphone and camera off in a video meeting
// hosted by user 9, who is neither kMe nor kOther.
JoinMeetingResult MeetingRoomFixture::joinReply(int role, qint64 hostId, int meetingType, int mic,
                                                int cam) {
    JoinMeetingResult r;
    r.livekitUrl = QStringLiteral("ws://media.test:7880");
    r.livekitToken = hub_->issueToken(QLatin1String(kMediaRoom), QStringLiteral("u-%1").arg(kMe));
    r.meeting.id = kMeetingId;
    r.meeting.title = QStringLiteral("Weekly");
    r.meeting.hostId = hostId;
    r.meeting.status = meeting_status::kInProgress;
    r.meeting.meetingType = meetingType;
    r.meeting.startAt = clock_->now();
    r.role = role;
    r.micEnabled = mic;
    r.camEnabled = cam;
    return r;
}

ParticipantModel MeetingRoomFixture::member(qint64 userId, const QString& name, int role) {
    ParticipantModel p;
    p.userId = userId;
    p.name = name;
    p.role = role;
    return p;
}

MeetingRoomNotifier& MeetingRoomFixture::open() {
    // The subscription is kept because the room is disposed once it is unwatched. The provider is
    // named by params_ here and again in room(), so a test sets params_ before this call.
    watch_ = container_->listen(meetingRoomProvider(params_),
                                [](const MeetingRoomState&, const MeetingRoomState&) {});
    settle();
    return room();
}

MeetingRoomNotifier& MeetingRoomFixture::joined(JoinMeetingResult reply) {
    // The server lists this member as it let it in.
    ParticipantModel me = member(kMe, QStringLiteral("Me"), reply.role);
    me.micEnabled = reply.micEnabled;
    me.camEnabled = reply.camEnabled;
    remote_->join.value = std::move(reply);
    remote_->participants.value.participants = {me, member(kOther, QStringLiteral("Other"))};
    MeetingRoomNotifier& notifier = open();
    // EXPECT, since an ASSERT returns without a value and cannot stand in a function that returns
    // a reference.
    EXPECT_EQ(notifier.state().status, RoomStatus::connected);
    return notifier;
}

void MeetingRoomFixture::close() {
    watch_.cancel();
    settle();
}

int MeetingRoomFixture::roomHandlers() const {
    int count = socket_->handlerCount(QStringLiteral("ws.reconnected"));
    for (const QString& event : MeetingRoomEvents::names()) count += socket_->handlerCount(event);
    return count;
}

void MeetingRoomFixture::settle(int rounds) {
    // A continuation may post further work, so one pass is not enough. The default 20 rounds wait
    // at least 40 ms of real time; the fake clock stands still meanwhile.
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qWait(2);
    }
}

}  // namespace app::testing
