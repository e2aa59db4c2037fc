#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

#include "engine/media/local_participant.h"
#include "engine/media/remote_participant.h"
#include "engine/media/video_view.h"
#include "features/meeting/widgets/camera_sources/monitor_tile.h"
#include "features/meeting/widgets/video/meeting_video_area.h"
#include "features/meeting/widgets/video/room_layout_view.h"
#include "features/meeting/widgets/video/video_tile.h"
#include "tests/support/await.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"
#include "tests/unit/meeting_video_area/video_area_fixture.h"

namespace app {
namespace {

using engine::media::TrackSource;
using testing_support::await;
using Overlay = MeetingVideoArea::Overlay;

struct SpotlightCall {
    std::optional<qint64> id;
    bool overShare;
    friend bool operator==(const SpotlightCall&, const SpotlightCall&) = default;
};

class MeetingVideoAreaTest : public testing_video::VideoAreaFixture {
protected:
    MeetingVideoArea& area(QSize size = {1280, 720}) {
        if (!area_) {
            area_ = std::make_unique<MeetingVideoArea>(
                subscriptions_, [this](std::optional<qint64> id, bool overShare) {
                    calls_.append({id, overShare});
                    if (!applySpotlight_) return;
                    // What the room does with it: a new state.
                    MeetingRoomState s = area_->state();
                    s.spotlightUserId = id;
                    s.spotlightOverShare = id && overShare;
                    area_->setState(s);
                });
            area_->resize(size);
            area_->show();
            QCoreApplication::processEvents();
        }
        return *area_;
    }
    RoomLayoutView& view() { return *area().layoutView(); }

    // Members 2..n publish cameras; the state lists 1..n.
    MeetingRoomState meeting(int n) {
        QList<qint64> ids;
        for (qint64 id = 1; id <= n; ++id) {
            if (id > 1) join(id);
            ids.append(id);
        }
        return state(ids);
    }

    static CameraPlayItem deviceSource(qint64 channel, qint64 owner) {
        CameraPlayItem c;
        c.channelId = channel;
        c.name = QStringLiteral("Desk camera %1").arg(channel);
        c.status = camera_status::kOnline;
        c.sourceType = camera_source_type::kLocalDevice;
        c.ownerUserId = owner;
        c.localDeviceId = QStringLiteral("dev%1").arg(channel);
        return c;
    }
    // Member |owner| publishes the capture device of |source| under its track name.
    void publishDevice(const CameraPlayItem& source) {
        engine::media::VideoPublishOptions named;
        named.name = MonitorTile::trackName(source);
        auto& room = *others_.at(source.ownerUserId);
        await(room.localParticipant()->publishVideoTrack(await(hub_.createCameraTrack({})), named));
    }

    QList<VideoTile*> tilesIn(const QList<QWidget*>& widgets) {
        QList<VideoTile*> out;
        for (QWidget* w : widgets)
            if (auto* t = qobject_cast<VideoTile*>(w)) out.append(t);
        return out;
    }
    QList<qint64> idsOf(const QList<QWidget*>& widgets) {
        QList<qint64> out;
        for (VideoTile* t : tilesIn(widgets)) out.append(t->config().participant.userId);
        return out;
    }
    VideoTile* tileOf(qint64 id) {
        for (VideoTile* t : tilesIn(view().placedTiles()))
            if (t->config().participant.userId == id && !t->config().isMain) return t;
        return nullptr;
    }
    void save(const QString& name) {
        testing_support::saveScreen(*area_, testing_support::buildPath(QUENLO_SCREENS_DIR),
                                    name.toLatin1().constData());
    }

    std::unique_ptr<MeetingVideoArea> area_;
    QList<SpotlightCall> calls_;
    bool applySpotlight_ = false;
};

TEST_F(MeetingVideoAreaTest, BottomLayerFollowsRoleStreamAndShare) {
    int made[4] = {};
    auto& a = area();
    for (VideoAreaLayer layer : {VideoAreaLayer::HlsView, VideoAreaLayer::HlsLoading, VideoAreaLayer::ShareView}) {
        a.setLayerFactory(layer, [&made, layer](QWidget* parent, const MeetingRoomState&) {
            ++made[int(layer)];
            auto* w = new QLabel(parent);
            w->setObjectName(QStringLiteral("layer%1").arg(int(layer)));
            return w;
        });
    }
    MeetingRoomState s = meeting(3);
    s.myRole = meeting_role::kViewer;
    a.setState(s);
    EXPECT_EQ(a.currentLayer(), VideoAreaLayer::HlsLoading);
    EXPECT_FALSE(view().isVisible());
    // Nothing shows the members' cameras, so none is received.
    EXPECT_EQ(subscriptions_.refCount("u-2"), 0);

    s.hlsUrl = QStringLiteral("http://127.0.0.1:1/live.m3u8");
    a.setState(s);
    EXPECT_EQ(a.currentLayer(), VideoAreaLayer::HlsView);
    a.setState(s);
    EXPECT_EQ(made[int(VideoAreaLayer::HlsView)], 1);  // not made again for the same layer

    s.hlsUrl.reset();
    s.hlsUnavailable = true;
    a.setState(s);
    EXPECT_EQ(a.currentLayer(), VideoAreaLayer::Layout);
    EXPECT_TRUE(view().isVisible());
    EXPECT_EQ(subscriptions_.refCount("u-2"), 1);

    s.hasRemoteScreenShare = true;
    a.setState(s);
    EXPECT_EQ(a.currentLayer(), VideoAreaLayer::ShareView);
    EXPECT_EQ(subscriptions_.refCount("u-2"), 0);
    s.spotlightUserId = 3;
    s.spotlightOverShare = true;
    a.setState(s);
    EXPECT_EQ(a.currentLayer(), VideoAreaLayer::Layout);
    EXPECT_EQ(made[int(VideoAreaLayer::ShareView)], 1);
}

TEST_F(MeetingVideoAreaTest, GridShowsTheStateOrderAndTheSourcesInItsColumns) {
    MeetingRoomState s = meeting(12);
    s.participants[11].micEnabled = 1;
    s.participants[11].role = meeting_role::kHost;
    s.activeCameras = {deviceSource(7, 2), deviceSource(8, 3)};
    auto& a = area();
    a.setState(s);
    EXPECT_EQ(a.currentLayout(), RoomLayoutKind::Grid);
    const auto placed = view().placedTiles();
    ASSERT_EQ(placed.size(), 11);
    EXPECT_EQ(idsOf(placed), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(view().gridColumnCount(), 3);
    // Row by row, three to a row, 16:9 cells.
    const QRect first = view().placeOf(placed[0]);
    EXPECT_EQ(view().placeOf(placed[3]).left(), first.left());
    EXPECT_GT(view().placeOf(placed[3]).top(), first.bottom());
    EXPECT_NEAR(first.width() * 9.0 / 16.0, first.height(), 1.0);
    // Participants past the capacity are not received.
    EXPECT_EQ(subscriptions_.refCount("u-10"), 0);
    EXPECT_EQ(subscriptions_.refCount("u-9"), 1);
    // Grid cells take no clicks.
    QTest::mouseClick(placed[1], Qt::LeftButton, {}, placed[1]->rect().center());
    EXPECT_TRUE(calls_.isEmpty());

    a.setLayoutId(QStringLiteral("grid_49"));
    EXPECT_EQ(view().placedTiles().size(), 14);
    EXPECT_EQ(view().gridColumnCount(), 4);
    a.setLayoutId(QStringLiteral("no_such_layout"));
    EXPECT_EQ(a.currentLayout(), RoomLayoutKind::Grid);
    EXPECT_EQ(view().placedTiles().size(), 11);
}

TEST_F(MeetingVideoAreaTest, SpeakerStripKeepsOwnTileAndDropsUnshownCameras) {
    MeetingRoomState s = meeting(12);
    // The own user is last by score: everybody else has the microphone on.
    s.participants[0].micEnabled = 0;
    auto& a = area();
    a.setLayoutId(QStringLiteral("speaker"));
    a.setState(s);
    const auto placed = view().placedTiles();
    ASSERT_EQ(placed.size(), 10);
    auto* main = qobject_cast<VideoTile*>(view().mainWidget());
    ASSERT_TRUE(main);
    EXPECT_EQ(main->config().participant.userId, 2);
    EXPECT_TRUE(main->config().isMain);
    EXPECT_EQ(idsOf(placed.mid(1)), (QList<qint64>{3, 4, 5, 6, 7, 8, 9, 10, 1}));
    EXPECT_EQ(subscriptions_.refCount("u-11"), 0);
    const auto cam11 = localRoom()->remoteParticipant("u-11")->remoteVideoTrackPublications();
    ASSERT_FALSE(cam11.isEmpty());
    EXPECT_FALSE(cam11.first()->isSubscribed());
    EXPECT_TRUE(localRoom()->remoteParticipant("u-3")->remoteVideoTrackPublications().first()->isSubscribed());

    // The strip: above the control bar's room, entries 80 x 88, 4 px below its top.
    const QRect thumb = view().placeOf(placed[1]);
    EXPECT_EQ(thumb.size(), RoomLayoutView::kSpeakerEntry);
    EXPECT_EQ(thumb.left(), RoomLayoutView::kSpeakerStripInset);
    EXPECT_EQ(thumb.top(), 720 - RoomLayoutView::kWideBottomClear - RoomLayoutView::kSpeakerStripHeight +
                               RoomLayoutView::kSpeakerEntryTop);
    EXPECT_EQ(view().placeOf(placed[2]).left() - thumb.right() - 1, RoomLayoutView::kSpeakerEntryGap);
    EXPECT_EQ(view().placeOf(main).top(), RoomLayoutView::kWideTopClear);
}

TEST_F(MeetingVideoAreaTest, NarrowWindowShowsSpeakerAndGivesTheLayoutBack) {
    MeetingRoomState s = meeting(3);
    auto& a = area();
    a.setLayoutId(QStringLiteral("l_top"));
    a.setState(s);
    EXPECT_EQ(a.currentLayout(), RoomLayoutKind::LTop);
    VideoTile* thumb = tileOf(3);
    ASSERT_TRUE(thumb);

    a.resize(600, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(a.currentLayout(), RoomLayoutKind::Speaker);
    EXPECT_EQ(a.layoutId(), QStringLiteral("l_top"));
    const auto placed = view().placedTiles();
    EXPECT_EQ(view().placeOf(view().mainWidget()).top(), 0);
    EXPECT_EQ(view().placeOf(placed[1]).size(), RoomLayoutView::kSpeakerEntryNarrow);
    EXPECT_EQ(view().placeOf(placed[1]).bottom(),
              800 - RoomLayoutView::kNarrowSpeakerBottomClear - RoomLayoutView::kSpeakerStripHeightNarrow +
                  RoomLayoutView::kSpeakerEntryTop + RoomLayoutView::kSpeakerEntryNarrow.height() - 1);
    // The same thumbnail moved: no new tile, no new subscription.
    EXPECT_EQ(tileOf(3), thumb);

    a.resize(900, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(a.currentLayout(), RoomLayoutKind::LTop);
}

TEST_F(MeetingVideoAreaTest, LayoutSwitchesMoveTheSameTiles) {
    MeetingRoomState s = meeting(6);
    auto& a = area();
    a.setState(s);
    VideoTile* five = tileOf(5);
    ASSERT_TRUE(five);
    int dropped = 0;
    const auto counting = QObject::connect(localRoom().get(), &engine::media::MediaRoom::trackUnsubscribed,
                                           &a, [&dropped] { ++dropped; });
    const QStringList ids = {"speaker", "sidebar", "l_top", "l_bottom", "surround", "grid_25", "grid_9"};
    for (const QString& id : ids) {
        QElapsedTimer timer;
        timer.start();
        a.setLayoutId(id);
        QCoreApplication::processEvents();
        const qint64 ms = timer.elapsed();
        EXPECT_EQ(tileOf(5), five) << id.toStdString();
        EXPECT_EQ(subscriptions_.refCount("u-5"), 1) << id.toStdString();
        RecordProperty(("switch_ms_" + id).toStdString(), int(ms));
    }
    EXPECT_TRUE(five->showsVideo());
    // Tiles moved between strips are hidden and shown again: no camera went away meanwhile.
    EXPECT_EQ(dropped, 0);
    QObject::disconnect(counting);
}

TEST_F(MeetingVideoAreaTest, AHiddenAreaLetsTheCamerasGoUntilItShowsAgain) {
    MeetingRoomState s = meeting(3);
    auto& a = area();
    a.setState(s);
    const auto camera = localRoom()->remoteParticipant("u-2")->remoteVideoTrackPublications().first();
    ASSERT_TRUE(camera->isSubscribed());

    a.hide();  // the meeting kept off stage
    QCoreApplication::processEvents();
    EXPECT_EQ(subscriptions_.refCount("u-2"), 0);
    EXPECT_FALSE(camera->isSubscribed());
    // Rebuilt while hidden (a new state or layout): still nothing received.
    a.setLayoutId(QStringLiteral("speaker"));
    a.setState(s);
    QCoreApplication::processEvents();
    EXPECT_EQ(subscriptions_.refCount("u-2"), 0);
    EXPECT_EQ(subscriptions_.refCount("u-3"), 0);

    a.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(subscriptions_.refCount("u-2"), 1);
    EXPECT_TRUE(camera->isSubscribed());
    EXPECT_TRUE(tileOf(2) ? tileOf(2)->showsVideo()
                          : qobject_cast<VideoTile*>(view().mainWidget())->showsVideo());
}

TEST_F(MeetingVideoAreaTest, ClicksMoveTheSpotlight) {
    MeetingRoomState s = meeting(4);
    const CameraPlayItem cam = deviceSource(7, 2);
    publishDevice(cam);
    s.activeCameras = {cam};
    applySpotlight_ = true;
    auto& a = area();
    a.setLayoutId(QStringLiteral("speaker"));
    a.setState(s);

    VideoTile* three = tileOf(3);
    ASSERT_TRUE(three);
    QTest::mouseClick(three, Qt::LeftButton, {}, three->rect().center());
    ASSERT_EQ(calls_.size(), 1);
    EXPECT_EQ(calls_.last(), (SpotlightCall{3, false}));
    auto* main = qobject_cast<VideoTile*>(view().mainWidget());
    ASSERT_TRUE(main);
    EXPECT_EQ(main->config().participant.userId, 3);

    // The source's thumbnail spotlights it: it fills the main area and leaves the strip, and the
    // first participant joins the thumbnails.
    QWidget* camThumb = nullptr;
    for (QWidget* w : view().placedTiles())
        if (qobject_cast<MonitorTile*>(w)) camThumb = w;
    ASSERT_TRUE(camThumb);
    QTest::mouseClick(camThumb, Qt::LeftButton, {}, camThumb->rect().center());
    EXPECT_EQ(calls_.last(), (SpotlightCall{-7, false}));
    auto* mainCam = qobject_cast<MonitorTile*>(view().mainWidget());
    ASSERT_TRUE(mainCam);
    EXPECT_EQ(mainCam->config().item.channelId, 7);
    EXPECT_EQ(idsOf(view().placedTiles()), (QList<qint64>{1, 2, 3, 4}));
    for (QWidget* w : view().placedTiles().mid(1)) EXPECT_FALSE(qobject_cast<MonitorTile*>(w));

    // The main area clears the spotlight.
    QTest::mouseClick(mainCam, Qt::LeftButton, {}, mainCam->rect().center());
    EXPECT_EQ(calls_.last(), (SpotlightCall{std::nullopt, false}));
    EXPECT_FALSE(a.state().spotlightUserId);
}

TEST_F(MeetingVideoAreaTest, EmptyListsShowTheSpinner) {
    MeetingRoomState s = state({});
    s.participants.clear();
    auto& a = area();
    for (const char* id : {"speaker", "sidebar", "l_top", "l_bottom", "surround"}) {
        a.setLayoutId(QString::fromLatin1(id));
        a.setState(s);
        EXPECT_TRUE(view().showsSpinner()) << id;
        EXPECT_FALSE(view().mainWidget()) << id;
    }
    EXPECT_EQ(a.currentLayout(), RoomLayoutKind::Surround);
    a.setLayoutId(QStringLiteral("sidebar"));
    EXPECT_EQ(a.currentLayout(), RoomLayoutKind::Speaker);
    a.setLayoutId(QStringLiteral("grid_9"));
    EXPECT_FALSE(view().showsSpinner());
}

TEST_F(MeetingVideoAreaTest, OverlaysStackInTheirOrder) {
    auto& a = area();
    a.setState(meeting(2));
    QList<QWidget*> made;
    // Put in backwards: the stack order is the slots', not the calls'.
    for (int slot = MeetingVideoArea::kOverlayCount - 1; slot >= 0; --slot) {
        auto* w = new QWidget;
        w->setObjectName(QStringLiteral("overlay%1").arg(slot));
        a.setOverlay(Overlay(slot), w, slot == int(Overlay::ControlBar) ? MeetingVideoArea::OverlayPlacement(
            [](QSize area) { return QRect(0, area.height() - 112, area.width(), 112); }) : MeetingVideoArea::OverlayPlacement{});
        made.prepend(w);
    }
    a.setState(a.state());  // a rebuild keeps them above the layout
    const QObjectList children = a.children();
    int last = children.indexOf(view().parentWidget() == &a ? static_cast<QObject*>(&view()) : nullptr);
    for (QWidget* w : made) {
        const int at = children.indexOf(w);
        EXPECT_GT(at, last) << w->objectName().toStdString();
        last = at;
    }
    EXPECT_EQ(a.overlay(Overlay::ControlBar)->geometry(), QRect(0, 720 - 112, 1280, 112));
    EXPECT_EQ(a.overlay(Overlay::TopBar)->geometry(), a.rect());

    QPointer<QWidget> old = a.overlay(Overlay::Drawer);
    a.setOverlay(Overlay::Drawer, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(old);
}

TEST_F(MeetingVideoAreaTest, DestroyingTheAreaReleasesEveryCamera) {
    MeetingRoomState s = meeting(4);
    area().setState(s);
    EXPECT_EQ(subscriptions_.refCount("u-4"), 1);
    area_.reset();
    for (const char* id : {"u-2", "u-3", "u-4"}) EXPECT_EQ(subscriptions_.refCount(id), 0) << id;
    EXPECT_FALSE(localRoom()->remoteParticipant("u-4")->remoteVideoTrackPublications().first()->isSubscribed());
}

// Every layout, wide and narrow, with pictures from the members' cameras, for looking at.
TEST_F(MeetingVideoAreaTest, RendersEveryLayout) {
    MeetingRoomState s = meeting(8);
    s.participants[0].camEnabled = 0;        // own camera off: avatar and badge
    s.participants[2].role = meeting_role::kHost;
    s.participants[3].micEnabled = 0;
    s.participants[4].handRaisedAt = QDateTime::currentDateTime();
    s.speakingUserIds = {2};
    const CameraPlayItem cam = deviceSource(7, 2);
    publishDevice(cam);
    s.activeCameras = {cam};
    const QStringList ids = {"grid_9", "grid_25", "grid_49", "speaker", "sidebar", "l_top", "l_bottom", "surround"};
    for (QSize size : {QSize(1280, 720), QSize(600, 800)}) {
        area_.reset();
        auto& a = area(size);
        for (const QString& id : ids) {
            a.setLayoutId(id);
            a.setState(s);
            pushFrames();
            pushFrames();
            const bool wide = size.width() >= 900;
            EXPECT_EQ(a.currentLayout() == RoomLayoutKind::Speaker, !wide || id == "speaker") << id.toStdString();
            save(QStringLiteral("meeting_layout_%1_%2").arg(id, wide ? "wide" : "narrow"));
            if (wide && id == "surround") {
                // The strips' empty ends show the room's black, not the light theme's fill.
                const QImage shot = a.grab().toImage();
                EXPECT_LT(qGray(shot.pixel(800, 100)), 40);
                EXPECT_LT(qGray(shot.pixel(800, 570)), 40);
                EXPECT_LT(qGray(shot.pixel(50, 400)), 40);
            }
            if (!wide) break;  // a narrow window always shows the speaker layout
        }
    }
}

}  // namespace
}  // namespace app
