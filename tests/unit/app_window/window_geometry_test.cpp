/*
 * Checks how saved numbers become a window size and position, and how the window switches between
 * its sign-in and main forms. The first tests feed plain numbers, stores and display rectangles to
 * functions; the placement tests then apply the results to a real window and wait for the platform
 * to report the exact bounds. Expected centres come from the screen the test runs on. The size
 * switch also uses process-wide state, the saver instance and the WindowSizing hooks, which its
 * fixture sets up and clears.
 */
#include "core/window/window_geometry.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "core/window/window_geometry_saver.h"
#include "core/window/window_sizing.h"
#include "engine/storage/preference_store.h"
#include "tests/support/await.h"
#include "tests/unit/app_window/test_window.h"

namespace app {
namespace {

using testing_support::await;

struct GeometryCase {
    const char* label;
    std::optional<double> width, height, x, y;
    MainWindowGeometry expected;
};

TEST(MainWindowGeometryTest, SavedValuesGiveSizeAndPosition) {
    const QSize fallback = kMainWindowDefaultSize;
    // Width and height count only as a pair of at least 760 by 520; otherwise the default size
    // applies. The position is judged apart from the size and needs both x and y: 759 by 700 at
    // (10, 20) falls back in size but keeps its place. 759.6 is refused, so it must not be rounded
    // to 760 before the check.
    const GeometryCase cases[] = {
        {"nothing saved", {}, {}, {}, {}, {fallback, std::nullopt}},
        {"all saved", 1200, 800, 40, 30, {QSize(1200, 800), QPoint(40, 30)}},
        {"exactly the minimum", 760, 520, 0, 0, {QSize(760, 520), QPoint(0, 0)}},
        {"width one under", 759, 700, 10, 20, {fallback, QPoint(10, 20)}},
        {"height one under", 900, 519, {}, {}, {fallback, std::nullopt}},
        {"fraction under the minimum", 759.6, 600, {}, {}, {fallback, std::nullopt}},
        {"only a width", 1000, {}, {}, {}, {fallback, std::nullopt}},
        {"only x", 1000, 700, 25, {}, {QSize(1000, 700), std::nullopt}},
        {"negative position on a left display",
         1000,
         700,
         -1500,
         100,
         {QSize(1000, 700), QPoint(-1500, 100)}},
        {"absurd numbers", 1e12, 700, 1e12, 5, {fallback, std::nullopt}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mainWindowGeometryFrom(c.width, c.height, c.x, c.y), c.expected) << c.label;
    }
}

TEST(MainWindowGeometryTest, LoadsFromTheStore) {
    auto prefs = engine::PreferenceStore::inMemory();
    EXPECT_EQ(loadSavedMainWindowGeometry(prefs), MainWindowGeometry{});
    EXPECT_EQ(loadSavedMainWindowGeometry(nullptr), MainWindowGeometry{});
    await(prefs->setDouble(kWindowWidthKey, 1100));
    await(prefs->setDouble(kWindowHeightKey, 720));
    await(prefs->setDouble(kWindowXKey, 5));
    // x alone gives no position; it counts once y is stored too.
    EXPECT_EQ(loadSavedMainWindowGeometry(prefs),
              (MainWindowGeometry{QSize(1100, 720), std::nullopt}));
    await(prefs->setDouble(kWindowYKey, 6));
    EXPECT_EQ(loadSavedMainWindowGeometry(prefs),
              (MainWindowGeometry{QSize(1100, 720), QPoint(5, 6)}));
    // A value stored under another type counts as absent.
    await(prefs->setString(kWindowWidthKey, QStringLiteral("1100")));
    // The height of 720 is still stored, but without a usable width the whole size falls back.
    EXPECT_EQ(loadSavedMainWindowGeometry(prefs).size, kMainWindowDefaultSize);
}

TEST(OnScreenTest, TopLeftCornerWithinToleranceCountsAsOnTheDisplay) {
    // The tolerance of 100 applies to the left and the top only. x passes from -100 to 1919 and y
    // from -100 to 1039, so 1920 and 1040 are already off.
    const QRect display(0, 0, 1920, 1040);
    const struct {
        QPoint topLeft;
        bool on;
    } cases[] = {
        {{0, 0}, true},       {{1919, 1039}, true},
        {{1920, 10}, false},   // just right of the display
        {{10, 1040}, false},   // just below it
        {{-50, 10}, true},     // 50 left of it
        {{10, -50}, true},     // 50 above it
        {{-100, -100}, true},  // at the tolerance
        {{-101, 10}, false},   // beyond it
        {{10, -101}, false},  {{-3000, -3000}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isOnDisplay(c.topLeft, display), c.on) << c.topLeft.x() << "," << c.topLeft.y();
    }
}

TEST(OnScreenTest, AnyOfSeveralDisplaysHoldsTheWindow) {
    // The left display covers x from -1280 to -1 and y from 200 to 1183. (-1200, 0) is 200 above
    // it, past the tolerance of 100, and 1200 to the left of the main one.
    const QList<QRect> displays{QRect(0, 0, 1920, 1040), QRect(-1280, 200, 1280, 984)};
    EXPECT_TRUE(isOnAnyDisplay(QPoint(-1200, 300), displays));
    EXPECT_TRUE(isOnAnyDisplay(QPoint(100, 100), displays));
    EXPECT_FALSE(
        isOnAnyDisplay(QPoint(-1200, 0), displays));  // above the left display, beside the main one
    EXPECT_FALSE(isOnAnyDisplay(QPoint(100, 100), {}));
}

TEST(OnScreenTest, VisibleAreaFallsBackToTheWholeDisplay) {
    // A usable visible area wins, here with a height of 1040 against the full 1080; an empty
    // rectangle gives the full display.
    EXPECT_EQ(displayVisibleArea(QRect(0, 0, 1920, 1040), QRect(0, 0, 1920, 1080)),
              QRect(0, 0, 1920, 1040));
    EXPECT_EQ(displayVisibleArea(QRect(), QRect(0, 0, 1920, 1080)), QRect(0, 0, 1920, 1080));
}

class WindowPlacementTest : public ::testing::Test {
protected:
    // Where WindowControl::center puts a window of |size| on the window's screen.
    QPoint centredFor(QSize size) const {
        // settlesAt compares exactly, so this must round as the window control does. For 900 by
        // 600 on an area of 1920 by 1040 at the origin, the centre is (959, 519) and the corner
        // lands at (510, 220).
        QRect frame(QPoint(0, 0), size);
        frame.moveCenter(window.widget->screen()->availableGeometry().center());
        return frame.topLeft();
    }

    testing::TestWindow window;
};

TEST_F(WindowPlacementTest, EnsureOnScreenCentresOnlyAWindowNoDisplayHolds) {
    const QList<QRect> displays{QRect(0, 0, 1920, 1040)};
    // The top-left corner decides. (1500, 100) stays although the window reaches x = 2400, and
    // (-20, -20) is within the tolerance, but y = -400 is beyond it.
    const struct {
        const char* label;
        QRect bounds;
        bool centred;
    } cases[] = {
        {"on the display", QRect(100, 100, 900, 600), false},
        {"partly off to the right", QRect(1500, 100, 900, 600), false},
        {"larger than the display", QRect(-20, -20, 2400, 1400), false},
        {"off every display", QRect(4000, 3000, 900, 600), true},
        {"above beyond the tolerance", QRect(100, -400, 900, 600), true},
    };
    for (const auto& c : cases) {
        window.control->setMinimumSize(QSize(1, 1));
        window.control->setBounds(c.bounds);
        // The bounds must have arrived first, or ensureWindowOnScreen could judge the position
        // left by the previous case.
        ASSERT_TRUE(window.settlesAt(c.bounds)) << c.label;
        ensureWindowOnScreen(window.control.get(), displays);
        const QRect expected =
            c.centred ? QRect(centredFor(c.bounds.size()), c.bounds.size()) : c.bounds;
        EXPECT_TRUE(window.settlesAt(expected)) << c.label << " at " << window.control->bounds().x()
                                                << "," << window.control->bounds().y();
    }
}

TEST_F(WindowPlacementTest, EnsureOnScreenDoesNothingWithoutDisplays) {
    // With no displays to compare against, a far position does not count as off screen, so the
    // window is left alone.
    const QRect far(4000, 3000, 900, 600);
    window.control->setBounds(far);
    ASSERT_TRUE(window.settlesAt(far));
    ensureWindowOnScreen(window.control.get(), {});
    EXPECT_TRUE(window.settlesAt(far));
    ensureWindowOnScreen(nullptr, {QRect(0, 0, 10, 10)});  // no window: no crash
}

TEST_F(WindowPlacementTest, SavedPositionOnARemovedDisplayIsBroughtBack) {
    // The real displays hold nothing at (9000, 9000): the window goes there first, then is centred.
    prepareMainWindow(window.control.get(), {QSize(1000, 700), QPoint(9000, 9000)});
    EXPECT_TRUE(window.settlesAt(QRect(centredFor(QSize(1000, 700)), QSize(1000, 700))));
    EXPECT_EQ(window.widget->minimumSize(), kMainWindowMinimumSize);
}

TEST_F(WindowPlacementTest, PrepareWithoutPositionCentresAndSignInIsSmall) {
    prepareMainWindow(window.control.get(), {QSize(1000, 700), std::nullopt});
    EXPECT_TRUE(window.settlesAt(QRect(centredFor(QSize(1000, 700)), QSize(1000, 700))));

    prepareSignInWindow(window.control.get());
    EXPECT_TRUE(window.settlesAt(QRect(centredFor(kSignInWindowSize), kSignInWindowSize)));
    EXPECT_EQ(window.widget->minimumSize(), kSignInWindowMinimumSize);
}

class SizeSwitchTest : public WindowPlacementTest {
protected:
    void SetUp() override {
        prefs = engine::PreferenceStore::inMemory();
        // Installs the hooks through which the calls without arguments reach this window and
        // store.
        installWindowGeometry(window.control.get(), prefs);
    }
    // The saver instance and the hooks outlive the window, which is destroyed after this, so they
    // must let go of it here; a later test could otherwise reach a dead window.
    void TearDown() override {
        WindowGeometrySaver::instance().stop();
        WindowGeometrySaver::instance().attach(nullptr, nullptr);
        WindowSizing::expandToMain = {};
        WindowSizing::shrinkToLogin = {};
    }

    std::shared_ptr<engine::PreferenceStore> prefs;
};

TEST_F(SizeSwitchTest, ExpandUsesTheSavedSizeCentredAndStartsTheSaver) {
    await(prefs->setDouble(kWindowWidthKey, 1111));
    await(prefs->setDouble(kWindowHeightKey, 777));
    await(prefs->setDouble(kWindowXKey, 3));
    await(prefs->setDouble(kWindowYKey, 4));
    prepareSignInWindow(window.control.get());

    await(expandWindowToMain());  // through the sign-in seam
    // Only the size comes from the store: the saved position (3, 4) gives way to the centre.
    EXPECT_TRUE(window.settlesAt(QRect(centredFor(QSize(1111, 777)), QSize(1111, 777))));
    EXPECT_EQ(window.widget->minimumSize(), kMainWindowMinimumSize);
    EXPECT_TRUE(WindowGeometrySaver::instance().isStarted());
}

TEST_F(SizeSwitchTest, ExpandFallsBackToTheDefaultForATooSmallSavedSize) {
    await(prefs->setDouble(kWindowWidthKey, 759));
    await(prefs->setDouble(kWindowHeightKey, 777));
    await(expandWindowToMain(window.control.get(), prefs));
    EXPECT_TRUE(
        window.settlesAt(QRect(centredFor(kMainWindowDefaultSize), kMainWindowDefaultSize)));
}

TEST_F(SizeSwitchTest, ShrinkStopsTheSaverBeforeResizing) {
    int saves = 0;
    // Its destruction disconnects the lambda, which refers to a local counter, from a saver that
    // outlives the test. Declared after the counter, it is destroyed first.
    QObject counting;
    QObject::connect(&WindowGeometrySaver::instance(), &WindowGeometrySaver::saved, &counting,
                     [&] { ++saves; });
    WindowGeometrySaver::instance().setSaveDelay(std::chrono::milliseconds(30));
    await(expandWindowToMain(window.control.get(), prefs));
    ASSERT_TRUE(WindowGeometrySaver::instance().isStarted());

    await(shrinkWindowToLogin());  // through the sign-out seam
    EXPECT_FALSE(WindowGeometrySaver::instance().isStarted());
    EXPECT_TRUE(window.settlesAt(QRect(centredFor(kSignInWindowSize), kSignInWindowSize)));
    // With a delay of 30 ms, the wait of 120 ms would let a save through if the saver still
    // listened.
    window.control->setPosition(QPoint(50, 60));
    QTest::qWait(120);
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(prefs->contains(kWindowWidthKey));
    // The instance is shared, so the short delay must not stay for later tests.
    WindowGeometrySaver::instance().setSaveDelay(WindowGeometrySaver::kSaveDelay);
}

TEST(WindowSizingSeamTest, HooksAreEmptyUntilInstalled) {
    WindowSizing::expandToMain = {};
    await(expandWindowToMain());  // does nothing, completes
    int expands = 0;
    // The captures of a lambda coroutine live in the lambda object, not in the coroutine's frame,
    // so the hook stays installed until the awaited task is done.
    WindowSizing::expandToMain = [&expands]() -> QCoro::Task<void> {
        ++expands;
        co_return;
    };
    await(expandWindowToMain());
    EXPECT_EQ(expands, 1) << "an installed hook runs";
    WindowSizing::expandToMain = {};
    await(expandWindowToMain());
    EXPECT_EQ(expands, 1) << "a removed one no longer does";
}

}  // namespace
}  // namespace app
