/*
 * Runs region captures from start to answer, with a fake host playing the screenshot side at the
 * far end of an in-process message hub. The fixture puts a router into a small frameless window,
 * starts a capture, finds the overlay as the navigator's current page and drives it with synthetic
 * mouse and key events. The answer arrives while the event loop runs, so tests poll for it with
 * waitUntil. Several then check that the window, the process-wide flags and the temporary picture
 * are back as before.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/screenshot/region_capture.h"
#include "core/screenshot/region_capture_overlay.h"
#include "core/window/immersive_mode.h"
#include "core/window/window_geometry_saver.h"
#include "engine/async/qt_task_runner.h"
#include "engine/channels/local_message_hub.h"
#include "engine/channels/method_channel.h"
#include "engine/router/navigator_key.h"
#include "engine/router/router.h"
#include "engine/window/window_control.h"
#include "tests/support/await.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;

// The picture the fake host "captures": every pixel differs from its neighbours, so a crop taken
// from the wrong place or scale shows.
QImage patternedPicture(const QSize& size) {
    QImage image(size, QImage::Format_RGB32);
    // Red and green carry x and y modulo 256 and blue mixes both: pixel (40, 60) gets 40, 60 and
    // (280 + 780) % 256 = 36. A crop that is one pixel off therefore differs in its colours.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * 7 + y * 13) % 256));
    return image;
}

// The host's "tavrin.screenshot": "captureScreen" writes |picture| as a BMP into a temporary
// folder (or fails with "capture_failed"), the corner switches are recorded.
class FakeScreenshotHost {
public:
    explicit FakeScreenshotHost(engine::BinaryMessenger& side) : channel_(side, "tavrin.screenshot") {
        channel_.setMethodCallHandler(
            [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> r) {
                if (call.method == "captureScreen") {
                    ++captures;
                    if (failCapture) return r->error("capture_failed", "BitBlt capture failed");
                    lastPath = folder.filePath(QStringLiteral("tavrin_shot_%1.bmp").arg(captures));
                    picture.save(lastPath, "BMP");
                    return r->success(lastPath.toStdString());
                }
                if (call.method == "setRoundCorners") {
                    const bool* on = call.arguments.get_if<bool>();
                    corners.push_back(on ? *on : true);
                    return r->success(on ? *on : true);
                }
                r->notImplemented();
            });
    }
    // The handler holds this, so it is taken off the channel before the members it uses go away.
    ~FakeScreenshotHost() { channel_.setMethodCallHandler({}); }

    QTemporaryDir dir;
    QDir folder{dir.path()};
    QImage picture;
    bool failCapture = false;
    int captures = 0;
    QString lastPath;
    std::vector<bool> corners;

private:
    engine::MethodChannel channel_;
};

class RegionCaptureTest : public ::testing::Test {
protected:
    static constexpr int kScale = 2;  // picture pixels per overlay unit, as on a 200 % display

    void SetUp() override {
        screen_ = QGuiApplication::primaryScreen()->size();
        host_.picture = patternedPicture(screen_ * kScale);
        router_ = std::make_unique<engine::Router>(engine::RouterConfig{
            .routes = {engine::RouteEntry(engine::Route{
                .path = "/", .builder = [](const engine::RouteState&) { return new QWidget; }})},
            .navigatorKey = &navigator_});
        auto* layout = new QVBoxLayout(&window_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router_->widget());
        // Frameless like the main window, whose bounds are its client area.
        window_.setWindowFlag(Qt::FramelessWindowHint);
        control_ = std::make_unique<engine::WindowControl>(&window_);
        control_->setBounds(kBounds);
        control_->show();
        saver_.attach(control_.get(), nullptr);
    }

    RegionCaptureHost captureHost() {
        return RegionCaptureHost{.messenger = &hub_.appSide(),
                                 .window = control_.get(),
                                 .navigator = &navigator_,
                                 .geometrySaver = &saver_,
                                 .hideDelay = 5ms};
    }

    // Starts a capture; |result| is set when it completes.
    void start(std::optional<std::optional<QByteArray>>& result) {
        // The lambda captures nothing and takes its data as parameters: a coroutine keeps those in
        // its frame, while captures would stay in the closure, which is gone when start() returns.
        // |out| is a reference, so the caller's optional must live until the answer is written.
        // The outer optional says that the capture ended, the inner one whether it brought a PNG.
        auto run = [](RegionCaptureHost host,
                      std::optional<std::optional<QByteArray>>& out) -> QCoro::Task<void> {
            out = co_await startRegionCapture(host);
        };
        run(captureHost(), result);
    }

    RegionCaptureOverlay* overlay() {
        return qobject_cast<RegionCaptureOverlay*>(navigator_.currentPage());
    }
    // Waits for visibility and not just for the page, since the tests send input at once. It can
    // return null after the 5 s, hence the ASSERT_TRUE(shown) after each call.
    RegionCaptureOverlay* waitForOverlay() {
        EXPECT_TRUE(waitUntil([&] { return overlay() && overlay()->isVisible(); }, 5000ms));
        return overlay();
    }

    // The press point decides what the gesture does: outside a selection it starts a new one,
    // inside it moves the old one. The pointer goes by way of the midpoint, (70, 55) for (20, 30)
    // to (120, 80), so the overlay sees two moves before the release.
    void drag(QWidget* on, QPoint from, QPoint to) {
        QTest::mousePress(on, Qt::LeftButton, {}, from);
        QTest::mouseMove(on, (from + to) / 2);
        QTest::mouseMove(on, to);
        QTest::mouseRelease(on, Qt::LeftButton, {}, to);
    }

    // ImmersiveMode and isRegionCaptureRunning() are asked without an object, so a state left on
    // would carry over into the next test of the process. A failed capture leaves lastPath empty,
    // and the file check is skipped for it.
    void expectRestored() {
        EXPECT_EQ(control_->bounds(), kBounds);
        EXPECT_TRUE(control_->isVisible());
        EXPECT_FALSE(ImmersiveMode::isOn());
        EXPECT_FALSE(saver_.isPaused());
        EXPECT_FALSE(isRegionCaptureRunning());
        if (!host_.lastPath.isEmpty()) {
            EXPECT_FALSE(QFile::exists(host_.lastPath));
        }
    }

    const QRect kBounds{120, 80, 420, 320};
    QSize screen_;
    // The order of these members matters, as they are built top to bottom and destroyed in
    // reverse: the fake host needs the hub's host side, the router is given the navigator's
    // address, and the window control wraps window_. Keep each one below those it refers to.
    engine::LocalMessageHub hub_{engine::qtTaskRunner()};
    FakeScreenshotHost host_{hub_.hostSide()};
    engine::NavigatorKey navigator_;
    QWidget window_;
    std::unique_ptr<engine::Router> router_;
    std::unique_ptr<engine::WindowControl> control_;
    WindowGeometrySaver saver_;
};

struct DragCase {
    const char* name;
    QPoint from, to;
};

class RegionCaptureDragTest : public RegionCaptureTest,
                              public ::testing::WithParamInterface<DragCase> {};

TEST_P(RegionCaptureDragTest, AnswersThePngOfTheSelectedPicturePixels) {
    std::optional<std::optional<QByteArray>> result;
    start(result);
    RegionCaptureOverlay* shown = waitForOverlay();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(ImmersiveMode::isOn());
    EXPECT_EQ(shown->size(), screen_);
    EXPECT_TRUE(saver_.isPaused());

    drag(shown, GetParam().from, GetParam().to);
    // The label counts picture pixels, not overlay units: the drag spans 100 by 50 units, which
    // kScale turns into 200 by 100.
    EXPECT_EQ(shown->sizeLabel(), QStringLiteral("200 \u00D7 100"));
    EXPECT_TRUE(shown->toolbarShown());
    QTest::keyClick(shown, Qt::Key_Return);

    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 5000ms));
    ASSERT_TRUE(result->has_value());
    const QImage png = QImage::fromData(**result, "PNG");
    ASSERT_EQ(png.size(), QSize(200, 100));
    // The dragged rectangle in picture pixels: corner (20, 30) and size 100 by 50, each doubled.
    // The PNG is converted before the comparison because QImage treats images of different formats
    // as unequal.
    const QImage expected = host_.picture.copy(QRect(40, 60, 200, 100));
    EXPECT_EQ(png.convertToFormat(QImage::Format_RGB32), expected);
    EXPECT_EQ(host_.corners, (std::vector<bool>{false, true}));
    expectRestored();
}

INSTANTIATE_TEST_SUITE_P(Directions, RegionCaptureDragTest,
                         ::testing::Values(DragCase{"TopLeftToBottomRight", {20, 30}, {120, 80}},
                                           DragCase{"BottomRightToTopLeft", {120, 80}, {20, 30}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CancelCase {
    const char* name;
    std::function<void(RegionCaptureOverlay*)> cancel;
};

class RegionCaptureCancelTest : public RegionCaptureTest,
                                public ::testing::WithParamInterface<CancelCase> {};

TEST_P(RegionCaptureCancelTest, AnswersNothingAndPutsEverythingBack) {
    std::optional<std::optional<QByteArray>> result;
    start(result);
    RegionCaptureOverlay* shown = waitForOverlay();
    ASSERT_TRUE(shown);
    GetParam().cancel(shown);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 5000ms));
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(host_.corners, (std::vector<bool>{false, true}));
    expectRestored();
}

INSTANTIATE_TEST_SUITE_P(
    Ways, RegionCaptureCancelTest,
    ::testing::Values(
        CancelCase{"EscapeAtOnce", [](RegionCaptureOverlay* o) { QTest::keyClick(o, Qt::Key_Escape); }},
        CancelCase{"RightClick",
                   [](RegionCaptureOverlay* o) { QTest::mouseClick(o, Qt::RightButton, {}, {50, 50}); }},
        CancelCase{"CloseButton",
                   [](RegionCaptureOverlay* o) {
                       // Makes a 70 by 70 selection first, so that the button is clicked with one
                       // in place. The steps are spelled out because this lambda has no fixture
                       // whose drag() it could call.
                       QTest::mousePress(o, Qt::LeftButton, {}, {20, 20});
                       QTest::mouseMove(o, {90, 90});
                       QTest::mouseRelease(o, Qt::LeftButton, {}, {90, 90});
                       o->cancelButton()->click();
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegionCaptureTest, ATinyDragLeavesNoSelectionAndConfirmDoesNothing) {
    std::optional<std::optional<QByteArray>> result;
    start(result);
    RegionCaptureOverlay* shown = waitForOverlay();
    ASSERT_TRUE(shown);
    drag(shown, {50, 50}, {200, 150});
    ASSERT_TRUE(shown->selection());
    // Starting outside the selection replaces it; too small a drag leaves none.
    drag(shown, {300, 300}, {302, 340});
    // The drag is 40 units high but 2 wide, so one short side is enough to leave no selection.
    EXPECT_FALSE(shown->selection());
    EXPECT_FALSE(shown->toolbarShown());
    QTest::keyClick(shown, Qt::Key_Return);
    // Runs the event loop long enough for an answer to arrive if Return had confirmed something.
    // The capture is still going afterwards and would write into the local result, so Escape ends
    // it before the test returns.
    QTest::qWait(50);
    EXPECT_FALSE(result.has_value());
    QTest::keyClick(shown, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 5000ms));
}

TEST_F(RegionCaptureTest, MovingKeepsTheSelectionOnTheOverlay) {
    std::optional<std::optional<QByteArray>> result;
    start(result);
    RegionCaptureOverlay* shown = waitForOverlay();
    ASSERT_TRUE(shown);
    drag(shown, {50, 50}, {150, 100});
    // The press lies inside the 100 by 50 selection and the drag asks for a shift by (-500, -475).
    // The selection stops at the overlay's corner and keeps its size instead of being cut.
    drag(shown, {100, 75}, {-400, -400});
    ASSERT_TRUE(shown->selection());
    EXPECT_EQ(*shown->selection(), QRectF(0, 0, 100, 50));
    // A corner dragged to leave less than 4 units is not followed.
    QTest::mousePress(shown, Qt::LeftButton, {}, {100, 50});
    // The grabbed point is the moved selection's bottom right corner; following it to x = 3 would
    // leave a width of 3 units.
    QTest::mouseMove(shown, {3, 50});
    QTest::mouseRelease(shown, Qt::LeftButton, {}, {3, 50});
    EXPECT_EQ(*shown->selection(), QRectF(0, 0, 100, 50));
    QTest::keyClick(shown, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 5000ms));
}

TEST_F(RegionCaptureTest, ASelectionAtTheBottomShowsItsToolbarAbove) {
    std::optional<std::optional<QByteArray>> result;
    start(result);
    RegionCaptureOverlay* shown = waitForOverlay();
    ASSERT_TRUE(shown);
    // The selection ends 10 units above the screen's lower edge, which leaves no room for the
    // toolbar beneath it. The toolbar must then lie wholly above the selection's top, at bottom -
    // 100.
    const int bottom = screen_.height() - 10;
    drag(shown, {100, bottom - 100}, {300, bottom});
    QWidget* toolbar = shown->findChild<QWidget*>(QStringLiteral("regionCaptureToolbar"));
    ASSERT_TRUE(toolbar && toolbar->isVisible());
    EXPECT_LT(toolbar->geometry().bottom(), bottom - 100);
    // QRect::right() is left + width - 1, so a toolbar flush with the selection's right edge at
    // 300 reports 299.
    EXPECT_EQ(toolbar->geometry().right() + 1, 300);

    if (const QByteArray dir = qgetenv("QUENLO_SCREENS_DIR"); !dir.isEmpty())
        shown->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath("region_capture_overlay.png"));
    shown->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 5000ms));
    EXPECT_TRUE(result->has_value());
}

TEST_F(RegionCaptureTest, ASecondCaptureWhileOneRunsIsIgnored) {
    std::optional<std::optional<QByteArray>> first, second;
    start(first);
    RegionCaptureOverlay* shown = waitForOverlay();
    ASSERT_TRUE(shown);
    // The second start answers nothing without asking the host for a picture or putting up another
    // overlay, and the first capture can still be cancelled as usual.
    start(second);
    ASSERT_TRUE(waitUntil([&] { return second.has_value(); }, 2000ms));
    EXPECT_FALSE(second->has_value());
    EXPECT_EQ(host_.captures, 1);
    EXPECT_EQ(overlay(), shown);
    QTest::keyClick(shown, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }, 5000ms));
    expectRestored();
}

TEST_F(RegionCaptureTest, AFailedCaptureShowsNothingAndRestoresTheWindow) {
    host_.failCapture = true;
    std::optional<std::optional<QByteArray>> result;
    start(result);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 5000ms));
    EXPECT_FALSE(result->has_value());
    // The corners are not switched at all when the picture fails, unlike the off-and-on pair of a
    // capture that got one.
    EXPECT_TRUE(host_.corners.empty());
    expectRestored();
}

}  // namespace
}  // namespace app
