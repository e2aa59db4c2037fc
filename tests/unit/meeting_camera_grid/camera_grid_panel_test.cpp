/*
 * Drives the camera grid panel through its widgets and checks the view it shows, the streams it
 * opens and the subscriptions it holds. Several tests share one rhythm: fill list_, open the
 * panel, change the list and click refresh, with settle() after the step so that the load has
 * answered before the checks. For remote tracks, the pool's holder count and the publication's own
 * flags tell from two sides whether a tile let go. Some tests also save pictures of the panel or
 * its dialog.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QSet>
#include <QTest>

#include "core/i18n/err_message.h"
#include "core/i18n/i18n.h"
#include "engine/media/fake/fake_local_video_track.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_track_publication.h"
#include "engine/media/video_view.h"
#include "features/im/pages/chat_snack_bar.h"
#include "features/meeting/widgets/camera_sources/camera_owner_toggle.h"
#include "features/meeting/widgets/camera_sources/camera_panel_dialog.h"
#include "features/meeting/widgets/camera_sources/camera_tile.h"
#include "tests/support/await.h"
#include "tests/support/test_paths.h"
#include "tests/unit/meeting_camera_grid/camera_grid_fixture.h"

namespace app::testing {
namespace {

using View = CameraGridPanel::View;

const QString kScreens = testing_support::buildPath(QUENLO_SCREENS_DIR);

QString t(const char* key) {
    return app::tr(QLatin1String(key));
}

// Pending events run first so that layout changes are in the picture. A file that cannot be
// written fails the test without stopping it; the name "loading" becomes camera_grid_loading.png.
void saveScreen(QWidget& widget, const char* name) {
    QDir().mkpath(kScreens);
    QCoreApplication::processEvents();
    const QImage image = widget.grab().toImage();
    EXPECT_TRUE(image.save(kScreens + QStringLiteral("/camera_grid_%1.png").arg(QLatin1String(name))));
}

class CameraGridPanelTest : public CameraGridFixture {};

// The cases sit around the steps: 4 sources still fit two columns and 5 need three, while 9 and 14
// show that three is not exceeded. No sources still count as one column, not zero.
TEST(CameraGridRules, ColumnsFollowTheNumberOfSources) {
    const struct {
        int sources;
        int columns;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {4, 2}, {5, 3}, {9, 3}, {14, 3}};
    for (const auto& c : cases) EXPECT_EQ(CameraGridPanel::columnsFor(c.sources), c.columns) << c.sources;
}

TEST_F(CameraGridPanelTest, LoadsThenShowsTheGridTheEmptyViewAndTheError) {
    joined();
    // Without the hold, the settle() inside openPanel() would let the list arrive, and the loading
    // view would be gone before it could be checked.
    list_->hold = true;
    list_->items = {networkSource(1, QStringLiteral("大门")), networkSource(2, QStringLiteral("前台"), 2)};
    CameraGridPanel& panel = openPanel();
    EXPECT_EQ(panel.view(), View::loading);
    EXPECT_FALSE(panel.refreshButton()->isEnabled());
    saveScreen(panel, "loading");

    // The waiting load polls this flag every 5 ms, so clearing it releases the load already under
    // way; no second one is started.
    list_->hold = false;
    settle();
    ASSERT_EQ(panel.view(), View::grid);
    EXPECT_TRUE(panel.refreshButton()->isEnabled());
    ASSERT_EQ(panel.tiles().size(), 2);
    EXPECT_EQ(panel.tiles()[0]->objectName(), QStringLiteral("cam-1"));
    // Online with an address: a spinner until the stream plays; offline: said so, never opened.
    EXPECT_TRUE(panel.tile(1)->showsSpinner());
    EXPECT_EQ(panel.tile(2)->placeholderKey(), QStringLiteral("camera.offline"));
    EXPECT_EQ(opener_.urls, QStringList{QStringLiteral("rtsp://10.0.0.5/live")});

    list_->items.clear();
    panel.refreshButton()->click();
    settle();
    EXPECT_EQ(panel.view(), View::empty);
    EXPECT_EQ(panel.messageText()->text(), t("camera.empty"));
    EXPECT_EQ(panel.messageButton()->text(), t("camera.addSource"));
    EXPECT_TRUE(panel.tiles().isEmpty());
    saveScreen(panel, "empty");

    list_->refusal = {{1001, QStringLiteral("无权查看")}};
    panel.refreshButton()->click();
    settle();
    ASSERT_EQ(panel.view(), View::error);
    // The server's word for the refusal, without the failure's own text.
    EXPECT_EQ(panel.messageText()->text(), errMessage(1001, QStringLiteral("无权查看")));
    EXPECT_EQ(panel.messageButton()->text(), t("common.retry"));
    saveScreen(panel, "error");

    list_->refusal.reset();
    list_->items = {networkSource(3, QStringLiteral("会议室"))};
    // Taken just before the retry, so the check asks for exactly one more load, however many the
    // steps above have caused.
    const int calls = list_->calls;
    panel.messageButton()->click();
    settle();
    EXPECT_EQ(list_->calls, calls + 1);
    EXPECT_EQ(panel.view(), View::grid);
    EXPECT_FALSE(panel.errorText());
}

TEST_F(CameraGridPanelTest, TilesAreSixteenByNineInOneTwoOrThreeColumns) {
    joined();
    CameraGridPanel& panel = openPanel();
    // One, four and five sources cover the one-, two- and three-column layouts. They are offline
    // (status 2), so the layout is checked without streams being opened.
    for (const int count : {1, 4, 5}) {
        list_->items.clear();
        for (int i = 0; i < count; ++i)
            list_->items.append(networkSource(100 + i, QStringLiteral("源 %1").arg(i), 2));
        panel.refreshButton()->click();
        settle();
        // Tiles in the same column share their x, so the number of distinct values is the number
        // of columns: five tiles in three columns leave three values, the two of the second row
        // repeating ones above.
        QSet<int> columns;
        for (CameraTile* tile : panel.tiles()) {
            columns.insert(tile->x());
            // Whole pixels rarely give the exact ratio of 1.778, hence the tolerance: a tile of
            // 340 x 191 gives 1.780 and passes.
            EXPECT_NEAR(double(tile->width()) / tile->height(), 16.0 / 9.0, 0.02) << count;
        }
        EXPECT_EQ(columns.size(), CameraGridPanel::columnsFor(count)) << count;
        EXPECT_EQ(panel.tiles().size(), count);
    }
}

TEST_F(CameraGridPanelTest, TheSpotlightStaysWhileListedAndGivesWayWhenItsSourceGoes) {
    joined();
    list_->items = {networkSource(1, QStringLiteral("大门"), 2), networkSource(2, QStringLiteral("前台"), 2)};
    CameraGridPanel& panel = openPanel();
    QTest::mouseClick(panel.tile(2), Qt::LeftButton);
    settle();
    ASSERT_EQ(panel.view(), View::spotlight);
    // While one source is enlarged, tiles() holds that tile alone, and its object name starts with
    // "spot-" where the grid's start with "cam-".
    ASSERT_EQ(panel.tiles().size(), 1);
    EXPECT_EQ(panel.tiles()[0]->objectName(), QStringLiteral("spot-2"));
    EXPECT_TRUE(panel.tiles()[0]->config().spotlight);

    panel.refreshButton()->click();
    settle();
    EXPECT_EQ(panel.spotlight(), 2);
    // Removes source 2, the enlarged one. Source 1 is still listed, so the panel falls back to the
    // grid and not to the empty view.
    list_->items.removeLast();
    panel.refreshButton()->click();
    settle();
    EXPECT_EQ(panel.view(), View::grid);
    EXPECT_EQ(panel.spotlight(), std::nullopt);
}

// Every subscription a tile takes is given back when the tile goes: a source leaving the list, the
// grid giving way to the enlarged view, the panel closing.
TEST_F(CameraGridPanelTest, TilesGiveBackEverySubscriptionTheyTook) {
    joined();
    // Has to follow joined(), because othersPublication() looks the track up in this member's own
    // media room.
    otherPublishesCapture();
    const auto publication = othersPublication();
    ASSERT_NE(publication, nullptr);
    list_->items = {captureSource(kChannel, kOther), networkSource(1, QStringLiteral("大门"), 2)};
    CameraGridPanel& panel = openPanel();
    ASSERT_EQ(panel.view(), View::grid);
    EXPECT_EQ(pool_->trackHolders(publication.get()), 1);
    EXPECT_TRUE(publication->isDesired());
    EXPECT_TRUE(testing_support::waitUntil([&] { return panel.tile(kChannel)->showsVideo(); }));

    list_->items.removeFirst();
    panel.refreshButton()->click();
    settle();
    EXPECT_EQ(pool_->trackHolders(publication.get()), 0);
    EXPECT_FALSE(publication->isDesired());
    // The holder count and the wish to subscribe are checked directly after settle(), but the
    // subscription itself ends later in the media room, so this one is waited for.
    EXPECT_TRUE(testing_support::waitUntil([&] { return !publication->isSubscribed(); }));

    // Listing the source again checks that a full release can be followed by a new hold, and
    // brings back the tile that the next step enlarges.
    list_->items.prepend(captureSource(kChannel, kOther));
    panel.refreshButton()->click();
    settle();
    EXPECT_EQ(pool_->trackHolders(publication.get()), 1);
    QTest::mouseClick(panel.tile(kChannel), Qt::LeftButton);
    settle();
    ASSERT_EQ(panel.view(), View::spotlight);
    EXPECT_EQ(pool_->trackHolders(publication.get()), 1) << "the grid's tile let go, the enlarged one holds";

    // Nothing settles between this and the next two checks, so the tile has to let go while the
    // panel is being destroyed, not in some later event. The pool belongs to the fixture and
    // outlives the panel, which is why it can still be asked.
    panel_.reset();
    EXPECT_EQ(pool_->trackHolders(publication.get()), 0);
    EXPECT_FALSE(publication->isDesired());
    EXPECT_TRUE(testing_support::waitUntil([&] { return !publication->isSubscribed(); }));
}

TEST_F(CameraGridPanelTest, TheToggleEnablesAndStopsASourceForTheMeeting) {
    joined();
    list_->items = {networkSource(1, QStringLiteral("大门"), 2)};
    CameraGridPanel& panel = openPanel();
    // This pointer serves the first label and the first click. After settle() the toggle is looked
    // up again through the tile, so the checks read what the panel shows now.
    CameraOwnerToggle* toggle = panel.tile(1)->toggle();
    EXPECT_EQ(toggle->label(), t("camera.enable"));
    toggle->click();
    settle();
    ASSERT_TRUE(room().isMonitorEnabled(1));
    EXPECT_TRUE(panel.tile(1)->config().isActive);
    EXPECT_EQ(panel.tile(1)->toggle()->label(), t("camera.stop"));
    EXPECT_EQ(socket_->sentOf(QStringLiteral("meeting.monitor_toggle")).size(), 1);

    panel.tile(1)->toggle()->click();
    settle();
    EXPECT_FALSE(room().isMonitorEnabled(1));
    EXPECT_FALSE(panel.tile(1)->config().isActive);
}

TEST_F(CameraGridPanelTest, AFailedToggleIsShownInTheRedSnackBar) {
    JoinMeetingResult reply = joinReply();
    // A token the media room cannot use leaves the member in the meeting but without a room, so
    // enabling the member's own capture device has nowhere to publish to.
    reply.livekitToken = QStringLiteral("not-a-token");
    joined(reply);
    ASSERT_EQ(state().room, nullptr);
    list_->items = {captureSource(kChannel, kMe)};
    CameraGridPanel& panel = openPanel();
    panel.tile(kChannel)->toggle()->click();
    settle();
    EXPECT_TRUE(panel.snackBar()->isVisible());
    // In the system's own words: what the media room says of itself stays in the log.
    EXPECT_EQ(panel.snackBar()->text(),
              app::tr(QStringLiteral("camera.startFailed"), {t("common.networkError")}));
    EXPECT_FALSE(panel.snackBar()->text().contains(QStringLiteral("LiveKit")))
        << panel.snackBar()->text().toStdString();
    EXPECT_FALSE(room().isMonitorEnabled(kChannel));
    saveScreen(panel, "toggle_failed");
}

TEST_F(CameraGridPanelTest, DrawsLiveTilesAndTheDialog) {
    joined();
    otherPublishesCapture();
    // Five kinds of tile in one picture: another member's live capture, this member's own capture
    // not yet enabled, an online stream, an offline one, and a file address in place of a stream,
    // which ends as a failed play.
    list_->items = {captureSource(kChannel, kOther), captureSource(kChannel + 1, kMe),
                    networkSource(1, QStringLiteral("大门 RTSP")),
                    networkSource(2, QStringLiteral("前台"), 2),
                    networkSource(3, QStringLiteral("后门"), 1, QStringLiteral("file:///etc/passwd"))};
    QWidget window;
    window.resize(1100, 760);
    window.show();
    CameraGridPanelConfig config{.meetingId = kMeetingId,
                                 .room = state().room,
                                 .myUserId = state().myUserId,
                                 .params = params_,
                                 .meetingTitle = QStringLiteral("Weekly")};
    // The dialog makes its own panel, so panel_ stays empty here. The loader is the same scripted
    // list, but the fixture's pool is not passed.
    CameraPanelDialog dialog(*container_, config, &window, loader());
    dialog.move(190, 120);
    dialog.show();
    settle();
    CameraGridPanel& panel = *dialog.panel();
    ASSERT_EQ(panel.view(), View::grid);
    ASSERT_TRUE(testing_support::waitUntil([&] { return panel.tile(kChannel)->showsVideo(); }));
    for (int i = 0; i < 3; ++i) {
        // Settling after the frame lets the tile take it before the picture is saved.
        otherTrack_->pushColorFrame(QColor(0x33, 0x66, 0x99));
        settle(2);
    }
    // Both sources use the same device, but the owners differ: the member's own says it is not
    // enabled, while the other member's, already published, has no state to report.
    EXPECT_EQ(panel.tile(kChannel + 1)->ownerStateKey(), QStringLiteral("camera.notEnabled"));
    EXPECT_EQ(panel.tile(kChannel)->ownerStateKey(), QString());
    EXPECT_EQ(panel.tile(3)->placeholderKey(), QStringLiteral("camera.playFailed"));
    EXPECT_EQ(dialog.size(), QSize(CameraPanelDialog::kWidth, CameraPanelDialog::kHeight));
    saveScreen(dialog, "dialog_tiles");
    QTest::mouseClick(panel.tile(kChannel), Qt::LeftButton);
    settle();
    ASSERT_EQ(panel.view(), View::spotlight);
    // The enlarged view shows a different tile from the grid's, so it is given frames of its own
    // before its picture is taken.
    for (int i = 0; i < 3; ++i) {
        otherTrack_->pushColorFrame(QColor(0x33, 0x66, 0x99));
        settle(2);
    }
    saveScreen(dialog, "dialog_spotlight");
}

}  // namespace
}  // namespace app::testing
