/*
 * Drives an ImageViewerPage through zooms, pans, clicks and loads, and checks its scale, zoomed
 * flag, load state and closeRequested signal. The fixture puts a picture straight into a shown
 * page of fixed size, so its tests do not wait for a download; the load test uses a local image
 * server instead. A tap resets the view while it is zoomed or moved, and asks to close otherwise.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include "shared/widgets/image_viewer_page.h"
#include "tests/support/await.h"
#include "tests/unit/app_widgets/image_server.h"

namespace app {
namespace {

using testing_support::waitUntil;

class ImageViewerTest : public ::testing::Test {
protected:
    // Redirects Qt's standard paths to test locations, so that anything written there stays out of
    // the user's own folders.
    static void SetUpTestSuite() { QStandardPaths::setTestModeEnabled(true); }
    void SetUp() override {
        page_.resize(400, 300);
        page_.show();
        QImage picture(200, 100, QImage::Format_RGB32);
        picture.fill(Qt::green);
        page_.setImage(picture);
    }
    ImageViewerPage page_{QStringLiteral("http://127.0.0.1:1/none.png")};
};

TEST_F(ImageViewerTest, TapResetsAZoomedPictureThenCloses) {
    QSignalSpy closed(&page_, &ImageViewerPage::closeRequested);
    page_.zoomBy(2.0, QPointF(100, 100));
    EXPECT_TRUE(page_.isZoomed());

    QTest::mouseClick(&page_, Qt::LeftButton, {}, QPoint(50, 250));
    EXPECT_FALSE(page_.isZoomed());
    EXPECT_DOUBLE_EQ(page_.scale(), 1.0);
    EXPECT_EQ(closed.count(), 0);

    QTest::mouseClick(&page_, Qt::LeftButton, {}, QPoint(50, 250));
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(ImageViewerTest, ScaleStaysWithinLimits) {
    struct Case {
        qreal factor;
        qreal expected;
    };
    const Case cases[] = {{10.0, ImageViewerPage::kMaxScale}, {0.01, ImageViewerPage::kMinScale},
                          {0.8, 0.8}, {3.0, 3.0}};
    for (const Case& c : cases) {
        // Each case starts from scale 1.0, so the expected scale equals the factor unless a limit
        // cuts it, as for 10.0 and 0.01.
        page_.resetTransform();
        page_.zoomBy(c.factor, QPointF(200, 150));
        EXPECT_DOUBLE_EQ(page_.scale(), c.expected) << c.factor;
        EXPECT_TRUE(page_.isZoomed());
    }
}

TEST_F(ImageViewerTest, PanningCountsAsZoomedAndADragIsNoTap) {
    QSignalSpy closed(&page_, &ImageViewerPage::closeRequested);
    QTest::mousePress(&page_, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(&page_, QPoint(160, 130));
    QTest::mouseRelease(&page_, Qt::LeftButton, {}, QPoint(160, 130));
    EXPECT_TRUE(page_.isZoomed());
    EXPECT_EQ(closed.count(), 0);
    // Zooming back to the identity clears the flag.
    page_.panBy(QPointF(-60, -30));
    // The drag from (100, 100) to (160, 130) moved the picture by (60, 30), so the opposite pan
    // brings the offset back to zero.
    EXPECT_FALSE(page_.isZoomed());
}

TEST(ImageViewerLoad, ShowsTheLoadedOrTheBrokenPicture) {
    QStandardPaths::setTestModeEnabled(true);
    testing::ImageServer server;
    ImageViewerPage good(server.url("/blue.png"));
    ImageViewerPage broken(server.url("/missing.png"));
    // Loading is asynchronous, so the outcome can be compared only after the page has left the
    // Loading state.
    EXPECT_TRUE(waitUntil([&] { return good.loadState() != ImageViewerPage::LoadState::Loading; }));
    EXPECT_TRUE(waitUntil([&] { return broken.loadState() != ImageViewerPage::LoadState::Loading; }));
    EXPECT_EQ(good.loadState(), ImageViewerPage::LoadState::Loaded);
    EXPECT_EQ(broken.loadState(), ImageViewerPage::LoadState::Failed);
    // A broken picture still closes on a tap.
    QSignalSpy closed(&broken, &ImageViewerPage::closeRequested);
    broken.handleTap();
    EXPECT_EQ(closed.count(), 1);
}

}  // namespace
}  // namespace app
