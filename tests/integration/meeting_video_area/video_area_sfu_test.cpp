/*
 * Checks over an SFU which remote cameras the video area makes this client receive. Each client
 * joins the suite's room through an engine of its own, and the test feeds the area a meeting state
 * by hand. Two sides are compared: the frames decoded in the tiles, and the subscriptions that the
 * server lists for u-1. The state goes from one other listed member to two, and then to the
 * viewer's role, so each step builds on the one before it.
 */
#include <gtest/gtest.h>

#include <QJsonArray>

#include "engine/media/livekit/livekit_media_engine.h"
#include "engine/media/local_participant.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "engine/media/remote_track_publication.h"
#include "engine/media/video_view.h"
#include "features/meeting/services/video_subscription_manager.h"
#include "features/meeting/widgets/video/meeting_video_area.h"
#include "features/meeting/widgets/video/room_layout_view.h"
#include "features/meeting/widgets/video/video_tile.h"
#include "sfu_room_suite.h"
#include "tests/support/await.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"

namespace app {
namespace {

using namespace engine::media;
using testing_support::await;
using testing_support::waitUntil;

// This client is u-1; u-2 and u-3 are real clients of the test server with synthetic cameras.
class VideoAreaSfuTest : public testing::SfuRoomSuite {
protected:
    // GoogleTest calls these statics on the fixture class itself, so the base suite's versions run
    // only because they are called here. The screens come up after the base suite and go down
    // before it.
    static void SetUpTestSuite() {
        SfuRoomSuite::SetUpTestSuite();
        testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR),
                                      testing_support::buildPath(QUENLO_SCREENS_DIR));
    }
    static void TearDownTestSuite() {
        testing_support::tearDownScreens();
        SfuRoomSuite::TearDownTestSuite();
    }

    // Keeps a room together with the engine that made it, so that both go in the right order
    // whenever a test ends.
    struct Client {
        std::unique_ptr<LiveKitMediaEngine> engine;
        std::shared_ptr<MediaRoom> room;
        ~Client() {
            // The room is disposed and released while its engine still exists. The check covers a
            // client whose join ended before a room was made.
            if (room) room->dispose();
            room.reset();
            engine.reset();
        }
    };

    // Connects one identity to the suite's room and returns when the connection and, if asked for,
    // the camera are done. The audio input is silence and the default camera is synthetic, so no
    // capture device is needed.
    std::unique_ptr<Client> join(const QString& identity, bool camera) {
        auto client = std::make_unique<Client>();
        client->engine = std::make_unique<LiveKitMediaEngine>(
            engineOptions(LiveKitEngineOptions::AudioInput::Silence));
        RoomOptions roomOptions;
        roomOptions.defaultCameraCaptureOptions.deviceId = LiveKitMediaEngine::kSyntheticCameraId;
        client->room = client->engine->createRoom(roomOptions);
        await(client->room->connect(sfu_->url(), sfu_->token(room_, identity)));
        if (camera) await(client->room->localParticipant()->setCameraEnabled(true));
        return client;
    }

    // Asks the server for its rooms and reads down from the room to the participant to the tracks
    // it subscribes. An identity that is not in the room gives an empty list, the same as one
    // without subscriptions.
    QStringList subscriptionsOf(const QString& identity) const {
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

    // Gives null for a participant not yet known here and also for one without a camera
    // publication, so it can be polled while others join. Code that uses the result unchecked has
    // to wait for it first.
    static std::shared_ptr<RemoteTrackPublication> cameraOf(MediaRoom& room, const QString& identity) {
        auto p = room.remoteParticipant(identity);
        if (!p) return nullptr;
        for (const auto& pub : p->remoteVideoTrackPublications())
            if (pub->source() == TrackSource::Camera) return pub;
        return nullptr;
    }

    // The number ties the member to the media identity: person(2) belongs to u-2. Microphone and
    // camera are marked as on, whatever the media room says.
    static ParticipantModel person(qint64 id) {
        ParticipantModel p;
        p.userId = id;
        p.name = QStringLiteral("Member %1").arg(id);
        p.micEnabled = 1;
        p.camEnabled = 1;
        p.role = meeting_role::kSpeaker;
        return p;
    }
};

TEST_F(VideoAreaSfuTest, ATileDrawsTheDecodedCameraAndAnUnshownCameraIsNotReceived) {
    auto me = join("u-1", false);
    auto bob = join("u-2", true);
    auto carol = join("u-3", true);
    // Publications arrive as events after the join, and cameraOf's results are dereferenced
    // further down, so both must be there first.
    ASSERT_TRUE(waitUntil([&] { return cameraOf(*me->room, "u-2") && cameraOf(*me->room, "u-3"); },
                          std::chrono::seconds(10)));

    // Declared after the clients, so the area and its subscriptions are destroyed while the rooms
    // are still alive.
    VideoSubscriptionManager subscriptions;
    MeetingVideoArea area(subscriptions, [](std::optional<qint64>, bool) {});
    area.resize(1280, 720);
    area.show();
    area.setLayoutId(QStringLiteral("speaker"));

    // Carol is in the media room but not yet in the member list: no tile shows her.
    MeetingRoomState state;
    // This client is member 1, which leaves member 2 as the one other person in the list and so
    // the one expected in the main tile.
    state.status = RoomStatus::connected;
    state.myUserId = 1;
    state.myRole = meeting_role::kSpeaker;
    state.room = me->room;
    state.participants = {person(2), person(1)};
    // The room announces track changes by a new version, as the room notifier does.
    QObject::connect(me->room.get(), &MediaRoom::trackSubscribed, &area, [&] {
        // Only the number changes: the room pointer and the member list stay equal, while the
        // tracks behind the pointer differ.
        ++state.roomVersion;
        area.setState(state);
    });
    QObject::connect(me->room.get(), &MediaRoom::trackUnsubscribed, &area, [&] {
        ++state.roomVersion;
        area.setState(state);
    });
    // Passed on once by hand, because tracks subscribed before the connections were made raise no
    // further signal.
    area.setState(state);

    // The pointer is used across the setState calls that run during the waits, so the layout has
    // to keep this tile.
    auto* main = qobject_cast<VideoTile*>(area.layoutView()->mainWidget());
    ASSERT_TRUE(main);
    ASSERT_EQ(main->config().participant.userId, 2);
    ASSERT_TRUE(waitUntil([&] { return main->videoView() && main->videoView()->framesReceived() >= 10; },
                          std::chrono::seconds(15)));
    EXPECT_FALSE(main->videoView()->currentImage().isNull());

    // The ids are taken now as plain text, so the later checks against the server's list need no
    // publication object.
    const QString carolSid = cameraOf(*me->room, "u-3")->sid();
    const QString bobSid = cameraOf(*me->room, "u-2")->sid();
    // The server is asked rather than this client, since the point is what it forwards. The change
    // takes a round trip, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return !subscriptionsOf("u-1").contains(carolSid); }, std::chrono::seconds(5)))
        << subscriptionsOf("u-1").join(',').toStdString();
    // With bob's track still listed, carol's absence cannot come from an empty answer.
    EXPECT_TRUE(subscriptionsOf("u-1").contains(bobSid));
    testing_support::saveScreen(area, testing_support::buildPath(QUENLO_SCREENS_DIR),
                                "meeting_video_area_sfu_speaker");

    // Carol is listed: her thumbnail subscribes her camera and shows it.
    state.participants.append(person(3));
    // No track event leads to this change: the longer member list alone has to bring the
    // subscription about.
    area.setState(state);
    EXPECT_TRUE(waitUntil([&] { return subscriptionsOf("u-1").contains(carolSid); }, std::chrono::seconds(10)));
    VideoTile* carolTile = nullptr;
    // Placed widgets need not be video tiles, so the cast filters them before the user id is read.
    for (QWidget* w : area.layoutView()->placedTiles())
        if (auto* t = qobject_cast<VideoTile*>(w); t && t->config().participant.userId == 3) carolTile = t;
    ASSERT_TRUE(carolTile);
    // A subscription at the server is not yet a picture; five frames show that the track reached
    // this very tile.
    EXPECT_TRUE(waitUntil([&] { return carolTile->videoView() && carolTile->videoView()->framesReceived() >= 5; },
                          std::chrono::seconds(15)));

    // A viewer waiting for the live stream shows no tile: the server stops forwarding both.
    area.setLayerFactory(VideoAreaLayer::HlsLoading, [](QWidget* parent, const MeetingRoomState&) {
        return new QWidget(parent);
    });
    state.myRole = meeting_role::kViewer;
    // The tile pointers from above must not be used after this call, since the area may drop its
    // tiles.
    area.setState(state);
    EXPECT_TRUE(waitUntil([&] {
        // One answer serves both checks, so the two tracks are absent at the same moment.
        const QStringList subs = subscriptionsOf("u-1");
        return !subs.contains(bobSid) && !subs.contains(carolSid);
    }, std::chrono::seconds(10))) << subscriptionsOf("u-1").join(',').toStdString();
}

}  // namespace
}  // namespace app
