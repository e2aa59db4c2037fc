#include <gtest/gtest.h>


#include "engine/media/livekit/livekit_media_engine.h"
#include "engine/media/local_participant.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "engine/media/remote_track_publication.h"
#include "engine/state/provider_container.h"
#include "features/meeting/providers/meeting_room_environment.h"
#include "features/meeting/providers/meeting_room_notifier.h"
#include "features/meeting/providers/meeting_room_remote.h"
#include "features/meeting/providers/meeting_room_socket.h"
#include "sfu_room_suite.h"
#include "tests/support/await.h"
#include "tests/unit/meeting_room/fake_meeting_room_remote.h"
#include "tests/unit/meeting_room/fake_meeting_room_socket.h"

namespace app {
namespace {

using namespace engine::media;
using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

// Members of one meeting, each a meeting room of its own on the real media client and the
// LiveKit-protocol test server; the meeting server and its socket are scripted.
class MeetingRoomSfuTest : public testing::SfuRoomSuite {
protected:
    static constexpr qint64 kMeetingId = 7;

    struct Member {
        std::unique_ptr<LiveKitMediaEngine> engine;
        std::shared_ptr<testing::FakeMeetingRoomRemote> remote =
            std::make_shared<testing::FakeMeetingRoomRemote>();
        std::shared_ptr<testing::FakeMeetingRoomSocket> socket =
            std::make_shared<testing::FakeMeetingRoomSocket>();
        std::shared_ptr<MeetingRoomEnvironment> env = std::make_shared<MeetingRoomEnvironment>();
        std::unique_ptr<engine::ProviderContainer> container;
        engine::Subscription watch;
        MeetingRoomParams params{kMeetingId, std::nullopt};

        MeetingRoomNotifier& room() { return container->read(meetingRoomProvider(params)); }
        ~Member() {
            watch.cancel();
            container.reset();
            QTest::qWait(20);
            engine.reset();
        }
    };


    std::unique_ptr<Member> join(qint64 userId) {
        auto m = std::make_unique<Member>();
        const LiveKitEngineOptions options = engineOptions(LiveKitEngineOptions::AudioInput::SyntheticTone);
        m->engine = std::make_unique<LiveKitMediaEngine>(options);
        LiveKitMediaEngine* engine = m->engine.get();
        m->env->currentUserId = [userId] { return userId; };
        m->env->mediaEngine = [engine] {
            return std::shared_ptr<MediaEngine>(std::shared_ptr<void>{}, engine);
        };
        m->env->baseRoomOptions = [] {
            RoomOptions o;
            o.adaptiveStream = false;
            o.defaultCameraCaptureOptions.deviceId = LiveKitMediaEngine::kSyntheticCameraId;
            return o;
        };
        m->env->normalizeMediaAddress = [](QString url) { return url; };
        JoinMeetingResult reply;
        reply.livekitUrl = sfu_->url();
        reply.livekitToken = sfu_->token(room_, QStringLiteral("u-%1").arg(userId));
        reply.meeting.id = kMeetingId;
        reply.meeting.hostId = 9;
        reply.meeting.status = meeting_status::kInProgress;
        reply.role = meeting_role::kSpeaker;
        m->remote->join.value = reply;
        m->container = std::make_unique<engine::ProviderContainer>(std::vector<engine::Override>{
            meetingRoomRemoteProvider.overrideWithValue(m->remote),
            meetingRoomSocketProvider.overrideWithValue(m->socket),
            meetingRoomEnvironmentProvider.overrideWithValue(m->env),
        });
        m->watch = m->container->listen(meetingRoomProvider(m->params),
                                        [](const MeetingRoomState&, const MeetingRoomState&) {});
        Member* raw = m.get();
        EXPECT_TRUE(waitUntil([raw] { return raw->room().state().room != nullptr; }, 10s));
        return m;
    }

    static bool sees(Member& m, const QString& identity, TrackSource source) {
        const auto room = m.room().state().room;
        if (!room) return false;
        const auto peer = room->remoteParticipant(identity);
        if (!peer) return false;
        for (const auto& p : peer->remoteTrackPublications()) {
            if (p->source() == source && p->track() && !p->isMuted()) return true;
        }
        return false;
    }

};

TEST_F(MeetingRoomSfuTest, MembersSeeAndHearEachOtherAndASharedScreen) {
    auto a = join(1);
    auto b = join(2);
    auto c = join(3);
    ASSERT_TRUE(a->room().state().room && b->room().state().room && c->room().state().room);
    // Tiles of the others show their cameras.
    for (Member* m : {a.get(), b.get(), c.get()}) {
        auto room = m->room().state().room.get();
        for (const char* id : {"u-1", "u-2", "u-3"}) m->room().videoSubscriptions().retain(room, id);
    }
    await(a->room().toggleMic());
    await(a->room().toggleCam());
    await(b->room().toggleMic());
    await(b->room().toggleCam());
    EXPECT_TRUE(waitUntil(
        [&] {
            return sees(*c, "u-1", TrackSource::Camera) && sees(*c, "u-1", TrackSource::Microphone) &&
                   sees(*c, "u-2", TrackSource::Camera) && sees(*c, "u-2", TrackSource::Microphone) &&
                   sees(*a, "u-2", TrackSource::Camera) && sees(*b, "u-1", TrackSource::Microphone);
        },
        15s));

    await(b->room().state().room->localParticipant()->setScreenShareEnabled(true));
    EXPECT_TRUE(waitUntil(
        [&] {
            return a->room().state().hasRemoteScreenShare &&
                   c->room().state().hasRemoteScreenShare && b->room().state().isScreenSharing;
        },
        15s));
    EXPECT_EQ(a->room().state().screenShareUserId, QStringLiteral("u-2"));
}

TEST_F(MeetingRoomSfuTest, ActiveSpeakersFollowWhoSpeaks) {
    auto a = join(1);
    auto b = join(2);
    auto c = join(3);
    const auto speakers = [&] { return c->room().state().speakingUserIds; };
    await(a->room().toggleMic());
    EXPECT_TRUE(waitUntil([&] { return speakers() == QList<qint64>{1}; }, 15s))
        << speakers().size();
    // The own room hears itself among the speakers.
    EXPECT_TRUE(waitUntil([&] { return a->room().state().speakingUserIds.contains(1); }, 15s));

    await(a->room().toggleMic());
    await(b->room().toggleMic());
    EXPECT_TRUE(waitUntil([&] { return speakers() == QList<qint64>{2}; }, 15s))
        << speakers().size();
}

}  // namespace
}  // namespace app
