/*
 * Runs two real media clients against the test server and checks that a camera no tile shows stops
 * being forwarded to the watching client, then comes back once it is retained. Each join gives a
 * client its own engine and room. The test first waits for the camera to be subscribed, since the
 * manager's effect shows only from that state. Losing and regaining the subscription are then
 * checked both on the client's publication and in the server's own list, because the client's flag
 * alone would not prove that forwarding changed.
 */
#include <gtest/gtest.h>

#include <QJsonArray>

#include "engine/media/fake/media_room_event_log.h"
#include "engine/media/livekit/livekit_media_engine.h"
#include "engine/media/local_participant.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "engine/media/remote_track_publication.h"
#include "features/meeting/services/video_subscription_manager.h"
#include "sfu_room_suite.h"
#include "tests/support/await.h"

namespace app {
namespace {

using namespace engine::media;
using testing_support::await;
using testing_support::waitUntil;

// Two members of one room of the test server: "u-1" watches, "u-2" publishes a camera.
class VideoSubscriptionSfuTest : public testing::SfuRoomSuite {
protected:
    struct Client {
        std::unique_ptr<LiveKitMediaEngine> engine;
        std::shared_ptr<MediaRoom> room;
        // The engine made the room, so the room is disposed and released while the engine still
        // exists. The null check covers a join that stopped before createRoom returned.
        ~Client() {
            if (room) room->dispose();
            room.reset();
            engine.reset();
        }
    };


    std::unique_ptr<Client> join(const QString& identity) {
        const LiveKitEngineOptions options = engineOptions(LiveKitEngineOptions::AudioInput::Silence);
        auto client = std::make_unique<Client>();
        client->engine = std::make_unique<LiveKitMediaEngine>(options);
        RoomOptions roomOptions;
        roomOptions.adaptiveStream = false;
        roomOptions.defaultCameraCaptureOptions.deviceId = LiveKitMediaEngine::kSyntheticCameraId;
        client->room = client->engine->createRoom(roomOptions);
        await(client->room->connect(sfu_->url(), sfu_->token(room_, identity)));
        return client;
    }

    // The tracks the server forwards to the subscriber.
    QStringList subscriptionsOf(const QString& identity) const {
        // Stays empty when the room or the participant is not listed, so a check that a track is
        // missing also passes for a viewer who has dropped out.
        QStringList tracks;
        for (const auto& r : sfu_->rooms().value("rooms").toArray()) {
            if (r.toObject().value("name").toString() != room_) continue;
            for (const auto& p : r.toObject().value("participants").toArray()) {
                if (p.toObject().value("identity").toString() != identity) continue;
                for (const auto& s : p.toObject().value("subscriptions").toArray())
                    tracks << s.toObject().value("track").toString();
            }
        }
        return tracks;
    }

};

TEST_F(VideoSubscriptionSfuTest,
       ACameraNoTileShowsIsUnsubscribedAtTheServerAndComesBackWhenRetained) {
    auto viewer = join("u-1");
    auto bob = join("u-2");
    await(bob->room->localParticipant()->setCameraEnabled(true));

    std::shared_ptr<RemoteTrackPublication> camera;
    ASSERT_TRUE(waitUntil(
        [&] {
            // The viewer may not know of u-2 or of the camera yet; both count as "not yet" and the
            // poll goes on.
            auto p = viewer->room->remoteParticipant("u-2");
            if (!p) return false;
            for (const auto& pub : p->remoteVideoTrackPublications())
                if (pub->source() == TrackSource::Camera) camera = pub;
            return camera && camera->isSubscribed();
        },
        std::chrono::seconds(10)));
    const QString sid = camera->sid();
    ASSERT_TRUE(
        waitUntil([&] { return subscriptionsOf("u-1").contains(sid); }, std::chrono::seconds(5)));

    VideoSubscriptionManager manager;
    // Nothing has been retained so far, so the camera has no holder and this pass drops it.
    manager.applyDesiredState(viewer->room.get());
    EXPECT_TRUE(waitUntil([&] { return !camera->isSubscribed(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(
        waitUntil([&] { return !subscriptionsOf("u-1").contains(sid); }, std::chrono::seconds(5)))
        << subscriptionsOf("u-1").join(',').toStdString();

    // No second applyDesiredState follows: the retain itself has to bring the track back.
    manager.retain(viewer->room.get(), "u-2", VideoQuality::Low);
    EXPECT_TRUE(
        waitUntil([&] { return camera->isSubscribed() && subscriptionsOf("u-1").contains(sid); },
                  std::chrono::seconds(10)));
    EXPECT_EQ(camera->videoQuality(), VideoQuality::Low);
}

}  // namespace
}  // namespace app
