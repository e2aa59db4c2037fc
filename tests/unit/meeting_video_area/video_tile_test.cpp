/*
 * Checks VideoTile over an in-process media hub, both in what it draws and in what it does to the
 * subscription counts. A test joins members, builds a config with config(), shows it with tile(),
 * and later steers the tile by handing it a new config through setConfig(). All tiles of one test
 * work on the fixture's subscriptions_, so the expected counts depend on which tiles are alive and
 * not retired at that point. A change in the room is expected to show only once a config with a
 * higher version_ has been set.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "engine/media/local_participant.h"
#include "engine/media/remote_participant.h"
#include "core/i18n/i18n.h"
#include "engine/media/video_view.h"
#include "features/meeting/widgets/video/video_tile.h"
#include "shared/widgets/avatar_widget.h"
#include "tests/support/await.h"
#include "tests/unit/meeting_video_area/video_area_fixture.h"

namespace app {
namespace {

using engine::media::RemoteTrackPublication;
using engine::media::TrackSource;
using engine::media::VideoQuality;
using testing_support::await;

class VideoTileTest : public testing_video::VideoAreaFixture {
protected:
    // Id 1 is this client, matching the fixture's u-1. The current version_ is copied in, so after
    // raising it a test must build a new config.
    VideoTileConfig config(qint64 id, bool main = false) {
        VideoTileConfig c;
        c.participant = person(id);
        c.isLocal = id == 1;
        c.isMain = main;
        c.room = localRoom();
        c.roomVersion = version_;
        return c;
    }
    // The tile has to be shown, since isVisible() on a child is false while its parent is hidden.
    // The fixed size keeps the click at (100, 60) inside.
    std::unique_ptr<VideoTile> tile(VideoTileConfig c) {
        auto t = std::make_unique<VideoTile>(subscriptions_, std::move(c));
        t->resize(320, 180);
        t->show();
        return t;
    }
    // Null when the member is absent or publishes no camera; callers dereference the result
    // directly, so they join the member with a camera first.
    std::shared_ptr<RemoteTrackPublication> cameraOf(qint64 id) {
        const auto p = localRoom()->remoteParticipant(QStringLiteral("u-%1").arg(id));
        if (!p) return nullptr;
        for (const auto& pub : p->remoteVideoTrackPublications())
            if (pub->source() == TrackSource::Camera) return pub;
        return nullptr;
    }
};

TEST_F(VideoTileTest, CountsFollowTheTilesAndTheirParticipants) {
    join(2);
    join(3);
    auto a = tile(config(2));
    auto b = tile(config(2, true));
    // Two tiles for one identity count as two, and the more demanding one sets the quality.
    EXPECT_EQ(subscriptions_.refCount("u-2"), 2);
    EXPECT_EQ(subscriptions_.wantedQuality("u-2"), VideoQuality::Medium);  // the main tile's
    EXPECT_TRUE(cameraOf(2)->isSubscribed());

    // Reused for another participant: the old identity goes before the new one comes.
    a->setConfig(config(3));
    EXPECT_EQ(subscriptions_.refCount("u-2"), 1);
    EXPECT_EQ(subscriptions_.refCount("u-3"), 1);

    // Main to thumbnail moves the count to LOW without dropping the camera.
    b->setConfig(config(2, false));
    EXPECT_EQ(subscriptions_.refCount("u-2"), 1);
    EXPECT_EQ(subscriptions_.wantedQuality("u-2"), VideoQuality::Low);

    // The last tile for u-2 goes, taking the count from 1 to 0, and that ends the subscription
    // itself.
    b.reset();
    EXPECT_EQ(subscriptions_.refCount("u-2"), 0);
    EXPECT_FALSE(cameraOf(2)->isSubscribed());
    a->retire();
    EXPECT_EQ(subscriptions_.refCount("u-3"), 0);
    a.reset();  // a retired tile releases nothing twice
    EXPECT_EQ(subscriptions_.refCount("u-3"), 0);

    // This client's own camera is not received from the room, so its tile retains no identity.
    auto own = tile(config(1));
    EXPECT_FALSE(own->retainedIdentity());
    EXPECT_EQ(subscriptions_.refCount("u-1"), 0);
}

TEST_F(VideoTileTest, ARoomArrivingLaterKeepsTheCountAndFindsTheTrack) {
    join(2);
    auto c = config(2);
    c.room = nullptr;
    auto t = tile(c);
    EXPECT_EQ(subscriptions_.refCount("u-2"), 1);
    EXPECT_FALSE(t->showsVideo());
    t->setConfig(config(2));
    // Still 1, not 2: setting a config with the same identity must not retain it again.
    EXPECT_EQ(subscriptions_.refCount("u-2"), 1);
    EXPECT_TRUE(t->showsVideo());
}

TEST_F(VideoTileTest, ShowsOnlyACameraThatIsReceivedAndTurnedOn) {
    // Member 2: camera; 3: only a screen share; 4: only a shared capture device; 5: nothing yet.
    join(2);
    auto& sharer = join(3, false);
    await(sharer.localParticipant()->setScreenShareEnabled(true));
    auto& monitor = join(4, false);
    engine::media::VideoPublishOptions named;
    named.name = QStringLiteral("monitor_source_ch_9_dev");
    await(monitor.localParticipant()->publishVideoTrack(await(hub_.createCameraTrack({})), named));
    auto& late = join(5, false);

    struct Case {
        qint64 id;
        bool video;
    };
    for (const Case c : {Case{2, true}, Case{3, false}, Case{4, false}, Case{5, false}}) {
        auto t = tile(config(c.id));
        EXPECT_EQ(t->showsVideo(), c.video) << c.id;
        EXPECT_EQ(t->findChild<AvatarWidget*>()->isVisible(), !c.video) << c.id;
    }

    // The camera flag off: the avatar, the track kept, and back at once when the flag returns.
    auto t = tile(config(2));
    auto off = config(2);
    off.participant.camEnabled = 0;
    t->setConfig(off);
    EXPECT_FALSE(t->showsVideo());
    EXPECT_TRUE(t->track());
    EXPECT_TRUE(t->findChild<AvatarWidget*>()->isVisible());
    t->setConfig(config(2));
    EXPECT_TRUE(t->showsVideo());

    // A camera published after the tile was made shows at the next room version.
    auto waiting = tile(config(5));
    await(late.localParticipant()->setCameraEnabled(true));
    // Brings the new camera under the wanted subscriptions; the tile still holds its old config
    // and so stays on the avatar.
    subscriptions_.applyDesiredState(localRoom().get());
    EXPECT_FALSE(waiting->showsVideo());
    ++version_;
    waiting->setConfig(config(5));
    EXPECT_TRUE(waiting->showsVideo());
}

TEST_F(VideoTileTest, DrawsDecodedFramesOfTheRemoteCamera) {
    join(2);
    auto t = tile(config(2, true));
    ASSERT_TRUE(t->videoView());
    pushFrames();
    pushFrames();
    // A lower bound, one frame for each push.
    EXPECT_GE(t->videoView()->framesReceived(), 2u);
    EXPECT_FALSE(t->videoView()->currentImage().isNull());
}

TEST_F(VideoTileTest, LabelAndBorderFollowTheParticipant) {
    struct Case {
        const char* name;
        qint64 id;
        int role;
        bool speaking;
        QColor border;
    };
    const QString me = tr(QStringLiteral("meeting.nameWithMe"), {QStringLiteral("Me")});
    // If the key itself came back, the name check below would compare a key with a key and prove
    // nothing.
    ASSERT_NE(me, QStringLiteral("meeting.nameWithMe"));
    const Case cases[] = {
        {"plain", 2, meeting_role::kSpeaker, false, Qt::transparent},
        {"host", 2, meeting_role::kHost, false, QColor(VideoTile::kHostBorder)},
        {"speaking", 2, meeting_role::kSpeaker, true, QColor(VideoTile::kSpeakingBorder)},
        {"speaking host", 2, meeting_role::kHost, true, QColor(VideoTile::kSpeakingBorder)},
        {"own", 1, meeting_role::kSpeaker, false, Qt::transparent},
    };
    // Speaking wins over hosting: the "speaking host" row expects the speaking border although its
    // role is host.
    for (const Case& c : cases) {
        auto cfg = config(c.id);
        cfg.participant.role = c.role;
        cfg.isSpeaking = c.speaking;
        auto t = tile(cfg);
        EXPECT_EQ(t->borderColor(), c.border) << c.name;
        EXPECT_EQ(t->nameText(), c.id == 1 ? me : QStringLiteral("P2")) << c.name;
    }
}

TEST_F(VideoTileTest, ClicksReachTheActionOnlyWhenThereIsOne) {
    int taps = 0;
    auto cfg = config(2);
    cfg.onTap = [&] { ++taps; };
    auto t = tile(cfg);
    QTest::mouseClick(t.get(), Qt::LeftButton, {}, QPoint(100, 60));
    EXPECT_EQ(taps, 1);
    // This config carries no onTap, so the old action must be dropped and the second click leaves
    // the count at 1.
    t->setConfig(config(2));
    QTest::mouseClick(t.get(), Qt::LeftButton, {}, QPoint(100, 60));
    EXPECT_EQ(taps, 1);
}

}  // namespace
}  // namespace app
