/*
 * Shows that the share view finds, names and draws a screen another client shares through the test
 * server, and lets go of it when the share stops. There is no room notifier here: the test fills
 * in the room state by hand and passes it to the view again whenever the media room reports a
 * track change. The tiles and the view work on that state together, so each update runs as one
 * pass of the tiles around the view's setState.
 */
#include <gtest/gtest.h>

#include "engine/media/livekit/livekit_media_engine.h"
#include "engine/media/local_participant.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "engine/media/video_track.h"
#include "engine/media/video_view.h"
#include "features/meeting/services/video_subscription_manager.h"
#include "features/meeting/widgets/video/room_tiles.h"
#include "features/meeting/widgets/video/screen_share_view.h"
#include "sfu_room_suite.h"
#include "tests/support/await.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"

namespace app {
namespace {

using namespace engine::media;
using testing_support::await;
using testing_support::waitUntil;

// This client is u-1; u-2 is a real client of the test server sharing a synthetic screen.
class ShareViewSfuTest : public testing::SfuRoomSuite {
protected:
    static void SetUpTestSuite() {
        SfuRoomSuite::SetUpTestSuite();
        testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR),
                                      testing_support::buildPath(QUENLO_SCREENS_DIR));
    }
    static void TearDownTestSuite() {
        // Reverse order of the set-up: the screens go before the server suite they were set up
        // after.
        testing_support::tearDownScreens();
        SfuRoomSuite::TearDownTestSuite();
    }

    struct Client {
        std::unique_ptr<LiveKitMediaEngine> engine;
        std::shared_ptr<MediaRoom> room;
        // The room goes before the engine that created it.
        ~Client() {
            if (room) room->dispose();
            room.reset();
            engine.reset();
        }
    };

    std::unique_ptr<Client> join(const QString& identity, const QString& name = {}) {
        auto client = std::make_unique<Client>();
        client->engine = std::make_unique<LiveKitMediaEngine>(
            engineOptions(LiveKitEngineOptions::AudioInput::Silence));
        RoomOptions options;
        options.defaultScreenShareCaptureOptions.sourceId = LiveKitMediaEngine::kSyntheticScreenId;
        // A wide format, 1280 by 720, which the check of the picture's shape further down relies
        // on.
        options.defaultScreenShareCaptureOptions.format = {1280, 720, 5};
        client->room = client->engine->createRoom(options);
        await(client->room->connect(sfu_->url(), sfu_->token(room_, identity, name)));
        return client;
    }

    static ParticipantModel person(qint64 id, const QString& name) {
        ParticipantModel p;
        p.userId = id;
        p.name = name;
        p.micEnabled = 1;
        p.role = meeting_role::kSpeaker;
        return p;
    }
};

TEST_F(ShareViewSfuTest, TheViewDrawsAnothersDecodedScreenShare) {
    auto me = join("u-1");
    auto bob = join("u-2", "bob-media");
    await(bob->room->localParticipant()->setScreenShareEnabled(true));

    // The view is built on the tiles and the tiles on the subscriptions, so this order of
    // declaration destroys each one before what it uses.
    VideoSubscriptionManager subscriptions;
    RoomTiles tiles(subscriptions, [](std::optional<qint64>, bool) {});
    ScreenShareView view(tiles);
    view.resize(1280, 760);
    view.show();

    MeetingRoomState state;
    state.status = RoomStatus::connected;
    state.myUserId = 1;
    state.myRole = meeting_role::kSpeaker;
    state.room = me->room;
    // Set by hand and left true to the end, so the view's loss of the track later comes from the
    // room and not from this flag.
    state.hasRemoteScreenShare = true;
    state.participants = {person(1, "Me"), person(2, "Bob")};
    const auto rebuild = [&] {
        ++state.roomVersion;
        tiles.beginPass();
        view.setState(state, true);
        tiles.endPass();
    };
    // The room announces track changes by a new version, as the room notifier does.
    QObject::connect(me->room.get(), &MediaRoom::trackSubscribed, &view, rebuild);
    // With the view as context, both connections end when it is destroyed, which is before the
    // clients above are. The lambda's references to these locals are therefore not used too late.
    QObject::connect(me->room.get(), &MediaRoom::trackUnsubscribed, &view, rebuild);
    // The share may have been subscribed before the signals were connected, so the first pass is
    // made by hand.
    rebuild();

    ASSERT_TRUE(waitUntil([&] { return view.finding().track != nullptr; }, std::chrono::seconds(15)));
    // The name is the participant's from the state, "Bob", and not the media name "bob-media"
    // given at the join.
    EXPECT_EQ(view.sharerText(), QStringLiteral("Bob 正在共享屏幕"));
    EXPECT_EQ(view.finding().track->source(), TrackSource::ScreenShare);
    // A track that has been found may have no picture yet, so decoded frames are waited for before
    // the image is taken.
    ASSERT_TRUE(waitUntil([&] { return view.shareVideo()->framesReceived() >= 5; },
                          std::chrono::seconds(15)));
    const QImage picture = view.shareVideo()->currentImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_GT(picture.width(), picture.height());  // the shared screen's shape, not a camera's
    testing_support::saveScreen(view, testing_support::buildPath(QUENLO_SCREENS_DIR),
                                "meeting_share_sfu");

    // The share stops: the view no longer holds the track.
    await(bob->room->localParticipant()->setScreenShareEnabled(false));
    EXPECT_TRUE(waitUntil(
        [&] {
            // Each poll makes a pass of its own, so the result doesn't hang on when the
            // unsubscribe signal arrives.
            rebuild();
            return view.finding().track == nullptr;
        },
        std::chrono::seconds(10)));
    // The video widget must drop the track as well, not just the view's search result.
    EXPECT_FALSE(view.shareVideo()->track());
}

}  // namespace
}  // namespace app
