/*
 * Checks how a monitor tile picks between picture and placeholder, and how tiles share what they
 * show through a MonitorSourcePool. Network sources run against a ScriptedOpener, so a test
 * decides whether and when an open succeeds without a real stream. Capture sources run in a fake
 * media room, where the owner publishes a camera track and the viewer's tiles subscribe to it. In
 * both cases the pool keeps one stream or subscription per source while a tile holds it and lets
 * go with the last holder. The pool is passed to tiles as a raw pointer, so each test declares it
 * ahead of the tiles and it outlives them.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QToolButton>

#include "engine/media/fake/fake_local_video_track.h"
#include "engine/media/fake/fake_media_hub.h"
#include "engine/media/local_participant.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "engine/media/remote_track_publication.h"
#include "engine/media/video_view.h"
#include "features/meeting/services/meeting_media_options.h"
#include "features/meeting/widgets/camera_sources/monitor_source_pool.h"
#include "features/meeting/widgets/camera_sources/monitor_tile.h"
#include "scripted_opener.h"
#include "shared/widgets/mpv_player.h"
#include "tests/support/await.h"

namespace app {
namespace monitor_tile_test {

using namespace engine::media;
using testing::ScriptedOpener;
using testing_support::await;

constexpr auto kRoom = "meeting-7";
constexpr auto kUrl = "ws://media.test:7880";
constexpr qint64 kChannel = 12;
const QString kDevice = QStringLiteral("usb-cam-1");

// Channel and device together form the track name the tile looks for in the room, so these two
// fields must match what CaptureSourceTest publishes. The name and the status have no part in that
// lookup; status picks the placeholder.
CameraPlayItem captureSource(int status = 1) {
    CameraPlayItem item;
    item.channelId = kChannel;
    item.name = QStringLiteral("Stage camera");
    item.status = status;
    item.sourceType = 4;
    item.localDeviceId = kDevice;
    return item;
}

// Uses channel 13, one above the capture source, so the two never share a channel. An empty url is
// a valid input here: it stands for a source whose address is not known yet.
CameraPlayItem networkSource(QString url, int status = 1) {
    CameraPlayItem item;
    item.channelId = kChannel + 1;
    item.name = QStringLiteral("Door");
    item.status = status;
    item.sourceType = 1;
    item.playUrl = std::move(url);
    return item;
}

// Pins the exact format, because a viewer finds the owner's publication by comparing this string.
// Channel 12 and device "usb-cam-1" give "monitor_source_ch_12_usb-cam-1".
TEST(MonitorTile, TrackNameJoinsChannelAndDevice) {
    EXPECT_EQ(MonitorTile::trackName(captureSource()),
              QStringLiteral("monitor_source_ch_12_usb-cam-1"));
}

TEST(MonitorTile, NetworkSourcesOpenOnlyStreamingSchemes) {
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"rtsp://10.0.0.5:554/stream1", true},
        {"rtsps://cam.example.com/live", true},
        {"srt://10.0.0.5:9000?mode=caller", true},
        {"http://cam.example.com/live.m3u8", true},
        {"HTTPS://cam.example.com/live.m3u8", true},
        {"file:///etc/passwd", false},
        {"/dev/video0", false},
        {"rtmp://cam.example.com/live", false},
        {"udp://239.0.0.1:1234", false},
        {"ftp://cam.example.com/a.ts", false},
        {"av://v4l2:/dev/video0", false},
        {"lavfi://testsrc", false},
        {"rtsp:///no-host", false},
        {"", false},
    };
    ScriptedOpener opener;
    // With a result preset, the scripted open finishes without suspending, so the tile has its
    // final state as soon as its constructor returns and no event loop is needed.
    opener.immediate = true;
    MonitorSourcePool pool(opener.opener());
    for (const auto& c : cases) {
        const QString url = QString::fromLatin1(c.url);
        EXPECT_EQ(MonitorTile::isAllowedStreamUrl(url), c.allowed) << c.url;
        // An empty address is refused as well, but a tile treats it as still loading instead of
        // failed, so the checks below would not hold for it.
        // NetworkPlaceholdersFollowStatusUntilTheStreamPlays covers that case.
        if (url.isEmpty()) continue;
        // A refused address is never handed to libmpv and reads as a failed stream.
        opener.urls.clear();
        // The tile lives for one pass of the loop, so its stream is released before the next
        // address is tried.
        MonitorTile tile({networkSource(url)}, nullptr, &pool);
        EXPECT_EQ(opener.urls.size(), c.allowed ? 1 : 0) << c.url;
        EXPECT_EQ(tile.showsVideo(), c.allowed) << c.url;
        EXPECT_EQ(tile.placeholderKey(), c.allowed ? QString() : QStringLiteral("camera.playFailed"))
            << c.url;
    }
}

TEST(MonitorTile, StreamingPlayersReachOnlyTheirOwnProtocols) {
    const QString whitelist = MpvPlayer::protocolWhitelist(MonitorSourcePool::allowedSchemes());
    // Splitting makes the checks compare whole entries. In the joined string a search for "http"
    // would also be met by "https".
    const QStringList protocols = whitelist.split(QLatin1Char(','));
    for (const char* needed : {"rtsp", "rtsps", "srt", "http", "https", "tcp", "tls", "udp", "rtp"})
        EXPECT_TRUE(protocols.contains(QString::fromLatin1(needed))) << needed;
    for (const char* refused : {"file", "pipe", "data", "concat", "subfile", "fd", "ftp", "rtmp"})
        EXPECT_FALSE(protocols.contains(QString::fromLatin1(refused))) << refused;
    // Both of libmpv's layers get the list; a player without schemes keeps its former options.
    const auto options = MpvPlayer::options(MonitorSourcePool::allowedSchemes());
    for (const char* layer : {"stream-lavf-o", "demuxer-lavf-o"}) {
        const auto it = std::find_if(options.begin(), options.end(), [&](const auto& o) {
            return o.first == QLatin1String(layer);
        });
        // Must be fatal, since the next line dereferences the iterator.
        ASSERT_NE(it, options.end()) << layer;
        EXPECT_EQ(it->second, QStringLiteral("protocol_whitelist=[%1]").arg(whitelist)) << layer;
    }
    EXPECT_EQ(MpvPlayer::options({}), MpvPlayer::options());
}

// Before the stream plays, the placeholder follows the status: 1 reads as loading and 2 as
// offline. The outcome of the open then takes over. Status 2 with a successful open gives an empty
// key, and status 1 with a failed open gives "camera.playFailed".
TEST(MonitorTile, NetworkPlaceholdersFollowStatusUntilTheStreamPlays) {
    const struct {
        const char* url;
        int status;
        std::optional<bool> opened;  // none: still opening
        const char* key;
    } cases[] = {
        {"", 1, std::nullopt, "camera.loading"},
        {"", 2, std::nullopt, "camera.offline"},
        {"rtsp://10.0.0.5/s", 1, std::nullopt, "camera.loading"},
        {"rtsp://10.0.0.5/s", 2, std::nullopt, "camera.offline"},  // offline is still opened
        {"rtsp://10.0.0.5/s", 2, true, ""},
        {"rtsp://10.0.0.5/s", 1, false, "camera.playFailed"},
    };
    for (const auto& c : cases) {
        ScriptedOpener opener;
        // Copies the optional as it is, so a row without a result leaves the open suspended and
        // the tile is checked in its waiting state.
        opener.immediate = c.opened;
        MonitorSourcePool pool(opener.opener());
        MonitorTile tile({networkSource(QString::fromLatin1(c.url), c.status)}, nullptr, &pool);
        EXPECT_EQ(tile.placeholderKey(), QString::fromLatin1(c.key)) << c.url << c.status;
        // Dereferencing the C string reads its first character, which is zero for an empty
        // address. Such a tile must make no request at all, while an offline source with an
        // address still makes one.
        EXPECT_EQ(opener.urls.size(), *c.url ? 1 : 0) << c.url << c.status;
    }
}

TEST(MonitorTile, TwoTilesOfOneNetworkSourceShareOneStream) {
    ScriptedOpener opener;
    MonitorSourcePool pool(opener.opener());
    const CameraPlayItem source = networkSource(QStringLiteral("rtsp://10.0.0.5/s"));
    // The second tile is built while the first one's open is still pending. It must join that
    // open, which is why one request is expected before anything is settled.
    auto main = std::make_unique<MonitorTile>(MonitorTileConfig{source}, nullptr, &pool);
    auto thumb = std::make_unique<MonitorTile>(MonitorTileConfig{source}, nullptr, &pool);
    EXPECT_EQ(opener.urls.size(), 1);
    EXPECT_EQ(main->stream(), thumb->stream());
    // Settles the single request. Both tiles must change to video from it, since the second never
    // made a request of its own.
    opener.settle(0, true);
    EXPECT_TRUE(main->showsVideo());
    EXPECT_TRUE(thumb->showsVideo());

    // Destroying the tile that started the stream must not stop it. The stream belongs to
    // whichever tiles still hold it, so the player and its state have to survive for the remaining
    // one.
    main.reset();
    EXPECT_EQ(pool.liveStreams(), 1);
    ASSERT_NE(thumb->stream(), nullptr);
    EXPECT_EQ(thumb->stream()->state(), MonitorStream::State::Playing);
    EXPECT_NE(thumb->stream()->player(), nullptr);
    EXPECT_TRUE(thumb->showsVideo());

    thumb.reset();
    EXPECT_EQ(pool.liveStreams(), 0);
    // Runs deletions queued with deleteLater now, while the pool and the opener still exist.
    // Processing ordinary events at this level would leave them queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(MonitorTile, ANetworkSourceOpensMutedAndItsSoundSwitchServesEveryTile) {
    // Filled by reference from the opener below, so it is declared first and outlives the pool
    // that keeps that opener.
    QList<bool> mutedAtOpen;
    // Takes the place of ScriptedOpener because the test needs the player itself at the moment of
    // opening. The coroutine never suspends, so the stream is already playing when the first
    // tile's constructor returns.
    MonitorSourcePool pool([&](MpvPlayer& player, QString) -> QCoro::Task<bool> {
        mutedAtOpen.append(player.isMuted());
        co_return true;
    });
    const CameraPlayItem source = networkSource(QStringLiteral("rtsp://10.0.0.5/s"));
    auto main = std::make_unique<MonitorTile>(MonitorTileConfig{source}, nullptr, &pool);
    auto thumb = std::make_unique<MonitorTile>(MonitorTileConfig{source}, nullptr, &pool);
    // Comparing the whole list checks two things at once: there was a single open for two tiles,
    // and the player was already muted when it began.
    ASSERT_EQ(mutedAtOpen, QList<bool>{true});
    ASSERT_TRUE(main->showsVideo());
    auto* mainSound = main->findChild<QToolButton*>(QStringLiteral("cameraSourceSoundButton"));
    auto* thumbSound = thumb->findChild<QToolButton*>(QStringLiteral("cameraSourceSoundButton"));
    ASSERT_NE(mainSound, nullptr);
    ASSERT_NE(thumbSound, nullptr);
    EXPECT_FALSE(mainSound->isChecked());

    // Checked means audible. The switch acts on the shared player, so the other tile's button has
    // to follow although nobody clicked it. The second click goes through that other button to
    // prove the reverse direction.
    mainSound->click();
    EXPECT_FALSE(main->stream()->player()->isMuted());
    EXPECT_TRUE(thumbSound->isChecked());
    thumbSound->click();
    EXPECT_TRUE(main->stream()->player()->isMuted());
    EXPECT_FALSE(mainSound->isChecked());

    main.reset();
    thumb.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(MonitorTile, AHiddenAreaLetsGoOfTheNetworkSourceUntilItShowsAgain) {
    ScriptedOpener opener;
    opener.immediate = true;
    MonitorSourcePool pool(opener.opener());
    // Owns the tile as its parent and is declared after the pool, so the tile is destroyed while
    // the pool is still there.
    QWidget area;
    auto* tile = new MonitorTile({networkSource(QStringLiteral("rtsp://10.0.0.5/s"))}, &area, &pool);
    area.show();
    ASSERT_EQ(pool.liveStreams(), 1);
    ASSERT_TRUE(tile->showsVideo());

    // As the ended screen hides the room view: no connection, decoding or sound stays.
    area.hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(pool.liveStreams(), 0);
    EXPECT_EQ(tile->stream(), nullptr);
    EXPECT_FALSE(tile->showsVideo());

    // Showing again makes a second request instead of resuming the first stream, hence two
    // recorded addresses. The checks follow with no event processing in between, so the tile must
    // reattach during show() itself.
    area.show();
    EXPECT_EQ(opener.urls.size(), 2);
    EXPECT_EQ(pool.liveStreams(), 1);
    EXPECT_TRUE(tile->showsVideo());
}

// Two members in one fake media room: the owner publishes the capture device, the viewer
// subscribes only what it asks for (as the meeting room does).
class CaptureSourceTest : public ::testing::Test {
protected:
    // The order matters: both members join first, and the device is registered before a track is
    // created from it. The publication must exist before it is looked up from the viewer's side. A
    // fatal failure here keeps the test body from running.
    void SetUp() override {
        owner = connect(QStringLiteral("u-1"), true);
        viewer = connect(QStringLiteral("u-2"), false);
        hub.setDevices({{kDevice, QStringLiteral("Capture card"), MediaDeviceKind::VideoInput}});
        auto track = await(hub.createCameraTrack(meeting_media::monitorCameraOptions(kDevice)));
        fakeTrack = std::static_pointer_cast<FakeLocalVideoTrack>(track);
        await(owner->localParticipant()->publishVideoTrack(
            track, meeting_media::monitorVideoPublishOptions(kChannel, kDevice)));
        publication = viewerPublication();
        ASSERT_NE(publication, nullptr);
    }

    // With autoSubscribe off, the viewer learns of a publication without receiving it. Any
    // subscription seen in these tests was therefore asked for by a tile.
    std::shared_ptr<MediaRoom> connect(const QString& identity, bool autoSubscribe) {
        auto room = hub.createRoom();
        ConnectOptions options;
        options.autoSubscribe = autoSubscribe;
        await(room->connect(kUrl, hub.issueToken(kRoom, identity, identity), options));
        return room;
    }

    // Returns null when the owner is not in the room or publishes nothing under the expected name.
    // The match relies on monitorVideoPublishOptions and MonitorTile::trackName building the same
    // name.
    std::shared_ptr<RemoteTrackPublication> viewerPublication() const {
        const auto remote = viewer->remoteParticipant(QStringLiteral("u-1"));
        if (!remote) return nullptr;
        for (const auto& pub : remote->remoteTrackPublications())
            if (pub->name() == MonitorTile::trackName(captureSource())) return pub;
        return nullptr;
    }

    // A tile for the given room, which may be null. Tests raise the version in a later setConfig
    // to stand for a change inside the same room.
    std::unique_ptr<MonitorTile> tile(const std::shared_ptr<MediaRoom>& room, int version = 0) {
        return std::make_unique<MonitorTile>(MonitorTileConfig{captureSource(), room, version},
                                             nullptr, &pool);
    }

    // Declared first so that it is destroyed last, after the rooms, tracks and publication
    // obtained from it.
    FakeMediaHub hub;
    MonitorSourcePool pool;
    std::shared_ptr<MediaRoom> owner;
    std::shared_ptr<MediaRoom> viewer;
    std::shared_ptr<FakeLocalVideoTrack> fakeTrack;
    std::shared_ptr<RemoteTrackPublication> publication;
};

// The owner's tile draws straight from the local track. The viewer has no tile here, so its
// publication must stay unrequested.
TEST_F(CaptureSourceTest, TheOwnerSeesItsLocalTrackWithoutSubscribing) {
    const auto own = tile(owner);
    EXPECT_TRUE(own->showsVideo());
    EXPECT_TRUE(own->track()->isLocal());
    EXPECT_EQ(own->subscribedPublication(), nullptr);
    EXPECT_FALSE(publication->isDesired());
}

TEST_F(CaptureSourceTest, TwoTilesShareOneSubscriptionAndClosingOneKeepsTheOtherPlaying) {
    auto main = tile(viewer);
    auto thumb = tile(viewer);
    ASSERT_TRUE(publication->isSubscribed());
    // Counts tiles per publication. It goes 2, 1, 0 over this test, and the subscription may end
    // only at 0.
    EXPECT_EQ(pool.trackHolders(publication.get()), 2);
    ASSERT_TRUE(main->showsVideo());
    ASSERT_TRUE(thumb->showsVideo());

    main.reset();
    EXPECT_TRUE(publication->isSubscribed());
    EXPECT_EQ(pool.trackHolders(publication.get()), 1);
    // A later room event finds the same track: nothing is counted twice.
    thumb->setConfig({captureSource(), viewer, 1});
    EXPECT_EQ(pool.trackHolders(publication.get()), 1);
    // Frames may have arrived already, so the check compares against this count instead of zero.
    // It proves that pictures still flow after the other tile closed, which the subscription flag
    // alone would not show.
    const quint64 before = thumb->videoView()->framesReceived();
    fakeTrack->pushColorFrame(Qt::red);
    EXPECT_GT(thumb->videoView()->framesReceived(), before);

    thumb.reset();
    EXPECT_FALSE(publication->isSubscribed());
    EXPECT_EQ(pool.trackHolders(publication.get()), 0);
}

TEST_F(CaptureSourceTest, AHiddenAreaLetsGoOfTheSubscriptionUntilItShowsAgain) {
    QWidget area;
    auto* shown = new MonitorTile({captureSource(), viewer, 0}, &area, &pool);
    area.show();
    ASSERT_TRUE(publication->isSubscribed());

    // A hidden tile stays alive but gives up its hold, so the count reaches 0 and the subscription
    // ends although no tile was destroyed.
    area.hide();
    QCoreApplication::processEvents();
    EXPECT_FALSE(publication->isSubscribed());
    EXPECT_EQ(pool.trackHolders(publication.get()), 0);

    area.show();
    EXPECT_TRUE(publication->isSubscribed());
    EXPECT_TRUE(shown->showsVideo());
}

TEST_F(CaptureSourceTest, ATileWaitsAgainWhenTheOwnerStopsPublishingOrLeaves) {
    auto watching = tile(viewer);
    auto own = tile(owner);
    ASSERT_TRUE(watching->showsVideo());
    ASSERT_TRUE(own->showsVideo());

    // Read before unpublishing, because the publication leaves the participant's list with that
    // call.
    const QString sid = owner->localParticipant()->localVideoTrackPublications().value(0)->sid();
    await(owner->localParticipant()->unpublishTrack(sid, false));
    QCoreApplication::processEvents();
    EXPECT_FALSE(watching->showsVideo()) << "no frozen last picture";
    EXPECT_EQ(watching->placeholderKey(), QStringLiteral("camera.waitPushing"));
    EXPECT_EQ(pool.trackHolders(publication.get()), 0);
    EXPECT_FALSE(own->showsVideo());

    // Published again: the tiles find it on the room's next change.
    await(owner->localParticipant()->publishVideoTrack(
        fakeTrack, meeting_media::monitorVideoPublishOptions(kChannel, kDevice)));
    // Looked up again so that the count at the end is read for the publication the viewer has now,
    // not the one withdrawn above.
    publication = viewerPublication();
    ASSERT_NE(publication, nullptr);
    watching->setConfig({captureSource(), viewer, 1});
    EXPECT_TRUE(watching->showsVideo());

    // Leaving the room must have the same effect on the viewer as unpublishing: the picture goes,
    // the hold is released and the tile waits.
    await(owner->disconnect());
    QCoreApplication::processEvents();
    EXPECT_FALSE(watching->showsVideo()) << "the owner left";
    EXPECT_EQ(watching->placeholderKey(), QStringLiteral("camera.waitPushing"));
    EXPECT_EQ(pool.trackHolders(publication.get()), 0);
}

TEST_F(CaptureSourceTest, WaitsWithoutARoomAndAttachesWhenTheRoomArrives) {
    auto later = tile(nullptr);
    EXPECT_EQ(later->placeholderKey(), QStringLiteral("camera.waitPushing"));
    // The version stays 0, so the change from no room to a room must by itself be enough to make
    // the tile look for its track.
    later->setConfig({captureSource(), viewer, 0});
    EXPECT_TRUE(later->showsVideo());
    EXPECT_EQ(later->subscribedPublication(), publication);

    // Channel 17 has no matching track, so the tile has to fall back on the status. Status 2 reads
    // as offline, where status 1 above reads as waiting for the owner to push.
    CameraPlayItem offline = captureSource(2);
    offline.channelId = kChannel + 5;  // nobody publishes it
    MonitorTile absent({offline, viewer, 0}, nullptr, &pool);
    EXPECT_EQ(absent.placeholderKey(), QStringLiteral("camera.offline"));
}

}  // namespace monitor_tile_test
}  // namespace app
