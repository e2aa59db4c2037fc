#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "engine/media/local_participant.h"
#include "engine/media/local_track_publication.h"
#include "engine/media/remote_participant.h"
#include "engine/media/video_track.h"
#include "engine/media/video_view.h"
#include "features/meeting/services/video_subscription_manager.h"
#include "features/meeting/widgets/video/room_tiles.h"
#include "features/meeting/widgets/video/screen_share_fullscreen_page.h"
#include "features/meeting/widgets/video/screen_share_view.h"
#include "features/meeting/widgets/video/share_zoom.h"
#include "features/meeting/widgets/video/zoom_pan_view.h"
#include "tests/support/await.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"
#include "tests/unit/meeting_share_view/share_fixture.h"

namespace app {
namespace {

using engine::media::TrackSource;
using testing_support::saveScreen;

const QString kScreens = testing_support::buildPath(QUENLO_SCREENS_DIR);
constexpr QSize kWide(1200, 760);
constexpr QSize kNarrow(600, 800);

class ScreenShareViewTest : public testing_share::ShareFixture {
protected:
    // One pass of the tiles around the view's rebuild, as the video area runs it.
    void show(const MeetingRoomState& s, bool wide) {
        tiles_.beginPass();
        view_.setState(s, wide);
        tiles_.endPass();
        view_.resize(wide ? kWide : kNarrow);
        view_.show();
        QCoreApplication::processEvents();
    }
    // A member shares and the picture reached this client.
    std::shared_ptr<engine::media::VideoTrack> remoteShare(const QString& identity) {
        shareScreen(join(identity));
        pushFrames();
        const auto pub = localRoom()->remoteParticipant(identity)->publicationBySource(
            TrackSource::ScreenShare);
        return pub ? pub->videoTrack() : nullptr;
    }
    static QList<ScreenShareFullscreenPage*> openPages() {
        QList<ScreenShareFullscreenPage*> pages;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* page = qobject_cast<ScreenShareFullscreenPage*>(w); page && page->isVisible())
                pages.append(page);
        return pages;
    }

    VideoSubscriptionManager subscriptions_;
    std::vector<std::pair<std::optional<qint64>, bool>> spotlights_;
    RoomTiles tiles_{subscriptions_, [this](std::optional<qint64> id, bool overShare) {
                         spotlights_.emplace_back(id, overShare);
                     }};
    ScreenShareView view_{tiles_};
};

TEST_F(ScreenShareViewTest, ShowsTheRemoteShareWithItsSharerAndFullScreenButton) {
    const auto track = remoteShare(QStringLiteral("u-2"));
    ASSERT_TRUE(track);
    MeetingRoomState s = state({1, 2});
    s.hasRemoteScreenShare = true;
    for (bool wide : {true, false}) {
        show(s, wide);
        pushFrames();
        EXPECT_EQ(view_.shareVideo()->track(), track);
        EXPECT_GT(view_.shareVideo()->framesReceived(), 0u);
        EXPECT_TRUE(view_.shareVideo()->isVisibleTo(&view_));
        EXPECT_TRUE(view_.fullscreenButton()->isVisibleTo(&view_));
        EXPECT_EQ(view_.sharerText(), QStringLiteral("P2 正在共享屏幕"));
        EXPECT_TRUE(view_.noticeText().isEmpty());
        // The main area leaves the strip and the control bar their room.
        const int bottom = wide ? ScreenShareView::kBottomClearWide : ScreenShareView::kBottomClearNarrow;
        const int strip = wide ? ScreenShareView::kStripHeightWide : ScreenShareView::kStripHeightNarrow;
        EXPECT_EQ(view_.shareZoom()->height(), view_.height() - bottom - strip);
        saveScreen(view_, kScreens, wide ? "meeting_share_remote_wide" : "meeting_share_remote_narrow");
    }
}

TEST_F(ScreenShareViewTest, TheWheelZoomsTheShareAroundThePointerUpToSixTimes) {
    ASSERT_TRUE(remoteShare(QStringLiteral("u-2")));
    show(state({1, 2}), true);
    pushFrames();
    ZoomPanView& zoom = *view_.shareZoom();
    const QPointF at(700, 250);
    const auto wheel = [&](int notches) {
        QWheelEvent event(at, zoom.mapToGlobal(at), {}, QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&zoom, &event);
    };
    wheel(3);
    EXPECT_GT(share_zoom::maxAxisScale(zoom.transform()), 1.5);
    EXPECT_NEAR(zoom.transform().map(at).x(), at.x(), 1e-6);
    saveScreen(view_, kScreens, "meeting_share_zoomed");
    wheel(40);
    EXPECT_DOUBLE_EQ(share_zoom::maxAxisScale(zoom.transform()), share_zoom::kViewMaxScale);
    wheel(-80);
    EXPECT_TRUE(zoom.transform().isIdentity());
}

TEST_F(ScreenShareViewTest, NoticesStandInForTheOwnShareAndForOneNotYetReceived) {
    struct Case {
        const char* what;
        bool own;
        bool remoteSubscribed;
        const char* notice;
        const char* sharer;  // empty: no plate
        const char* screen;
    };
    const Case cases[] = {
        {"own share, a remote one too", true, true, "你正在共享屏幕", "我 正在共享屏幕",
         "meeting_share_own"},
        {"announced, not received", false, false, "正在接收共享画面…", "", "meeting_share_receiving"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& peer = join(QStringLiteral("u-2"));
        shareScreen(peer);
        if (!c.remoteSubscribed) {
            auto pub = std::dynamic_pointer_cast<engine::media::RemoteTrackPublication>(
                localRoom()->remoteParticipant(QStringLiteral("u-2"))
                    ->publicationBySource(TrackSource::ScreenShare));
            ASSERT_TRUE(pub);
            pub->setSubscribed(false);
        }
        if (c.own) shareScreen(*localRoom());
        MeetingRoomState s = state({1, 2});
        s.isScreenSharing = c.own;
        s.hasRemoteScreenShare = true;
        show(s, true);
        EXPECT_EQ(view_.noticeText(), QString::fromUtf8(c.notice));
        EXPECT_EQ(view_.sharerText(), QString::fromUtf8(c.sharer));
        EXPECT_FALSE(view_.fullscreenButton()->isVisibleTo(&view_));
        EXPECT_FALSE(view_.shareVideo()->track());
        saveScreen(view_, kScreens, c.screen);
        TearDown();
    }
}

TEST_F(ScreenShareViewTest, TheStripHoldsTheParticipantsAndSpotlightsOverTheShare) {
    remoteShare(QStringLiteral("u-2"));
    struct Case {
        QList<qint64> ids;
        bool wide;
        int entries;
        QSize entry;
    };
    const Case cases[] = {
        {{1}, true, 0, {}},  // alone: no strip
        {{1, 2, 3}, true, 3, {80, 88}},
        {{1, 2, 3}, false, 3, {60, 76}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, true, 9, {80, 88}},
    };
    for (const Case& c : cases) {
        show(state(c.ids), c.wide);
        EXPECT_EQ(view_.stripVisible(), c.entries > 0) << c.ids.size();
        const QList<QWidget*> entries = view_.stripEntries();
        ASSERT_EQ(entries.size(), c.entries) << c.ids.size();
        for (int i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i]->size(), c.entry);
            EXPECT_EQ(entries[i]->pos(), QPoint(ScreenShareView::kStripInset +
                                                    i * (c.entry.width() + ScreenShareView::kStripGap),
                                                ScreenShareView::kStripTop));
        }
    }
    pushFrames();
    saveScreen(view_, kScreens, "meeting_share_strip_many");

    show(state({1, 2, 3}), true);
    spotlights_.clear();
    QWidget* third = view_.stripEntries().at(2);
    QTest::mouseClick(third, Qt::LeftButton, {}, third->rect().center());
    ASSERT_EQ(spotlights_.size(), 1u);
    EXPECT_EQ(spotlights_[0].second, true);
    EXPECT_TRUE(spotlights_[0].first.has_value());
}

TEST_F(ScreenShareViewTest, TheFullScreenPageZoomsOnDoubleClickAndCloses) {
    const auto track = remoteShare(QStringLiteral("u-2"));
    show(state({1, 2}), true);
    QTest::mouseClick(qobject_cast<QToolButton*>(view_.fullscreenButton()), Qt::LeftButton);
    QCoreApplication::processEvents();
    const QList<ScreenShareFullscreenPage*> pages = openPages();
    ASSERT_EQ(pages.size(), 1);
    ScreenShareFullscreenPage& page = *pages.first();
    EXPECT_EQ(page.video()->track(), track);
    page.resize(kWide);
    pushFrames();

    ZoomPanView& zoom = *page.zoom();
    const QPoint at(300, 200);
    QTest::mouseDClick(&zoom, Qt::LeftButton, {}, at);
    EXPECT_DOUBLE_EQ(share_zoom::maxAxisScale(zoom.transform()), 2.5);
    EXPECT_EQ(zoom.transform().map(QPointF(at)), QPointF(at));
    // The picture is drawn under the transform.
    EXPECT_EQ(page.video()->geometry(), zoom.transform().mapRect(QRectF(zoom.rect())).toAlignedRect());
    saveScreen(page, kScreens, "meeting_share_fullscreen_zoomed");

    QTest::mouseDClick(&zoom, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_TRUE(zoom.transform().isIdentity());
    saveScreen(page, kScreens, "meeting_share_fullscreen");

    // The share ending leaves the page open with its track.
    TearDown();
    QCoreApplication::processEvents();
    EXPECT_EQ(openPages().size(), 1);

    QPointer<ScreenShareFullscreenPage> alive(&page);
    QTest::mouseClick(page.closeButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(openPages().isEmpty());
    EXPECT_FALSE(alive);
}

}  // namespace
}  // namespace app
