/*
 * Checks which window bounds are worth saving and when a save happens. SaverTest attaches a saver
 * to a real window and an in-memory store, sets a delay of 250 ms and counts the saved signals; a
 * test starts the saver itself, moves or resizes the window and waits. To show that no save
 * follows, tests wait two or three delays, by which time a pending one would have fired.
 */
#include "core/window/window_geometry_saver.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "core/window/window_geometry.h"
#include "engine/storage/preference_store.h"
#include "tests/support/await.h"
#include "tests/unit/app_window/test_window.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;

TEST(BoundsToSaveTest, OnlyUsableBoundsAreSaved) {
    // The limits are inclusive: 760 by 520 passes, while a width of 759 or a height of 519 fails
    // even though the other side is large enough. A minimised window is refused even with usable
    // bounds.
    const struct {
        bool minimized;
        QRect bounds;
        bool saved;
    } cases[] = {
        {false, QRect(10, 20, 960, 640), true},
        {false, QRect(-1900, 0, 760, 520), true},  // the minimum, on a display to the left
        {false, QRect(0, 0, 759, 800), false},
        {false, QRect(0, 0, 1000, 519), false},
        {false, QRect(0, 0, 280, 420), false},  // the sign-in window
        {true, QRect(10, 20, 960, 640), false},
    };
    for (const auto& c : cases) {
        const auto result = WindowGeometrySaver::boundsToSave(c.minimized, c.bounds);
        EXPECT_EQ(result.has_value(), c.saved) << c.bounds.width() << "x" << c.bounds.height();
        // Usable bounds come back unchanged, not clamped.
        if (result) {
            EXPECT_EQ(*result, c.bounds);
        }
    }
}

// A saver over a real window with a short delay, counting its saves.
class SaverTest : public ::testing::Test {
protected:
    // Long enough that a move settles well within it on a loaded machine.
    static constexpr std::chrono::milliseconds kDelay{250};

    // The saver is attached but not started, so that moves made before start() can be tested too.
    void SetUp() override {
        prefs = engine::PreferenceStore::inMemory();
        saver.attach(window.control.get(), prefs);
        saver.setSaveDelay(kDelay);
        QObject::connect(&saver, &WindowGeometrySaver::saved, &saver, [this](const QRect& b) {
            ++saves;
            lastSaved = b;
        });
    }

    // Gives nothing unless all four keys are stored, so a partly written geometry counts as none.
    std::optional<QRect> stored() const {
        const auto w = prefs->getDouble(kWindowWidthKey);
        const auto h = prefs->getDouble(kWindowHeightKey);
        const auto x = prefs->getDouble(kWindowXKey);
        const auto y = prefs->getDouble(kWindowYKey);
        if (!w || !h || !x || !y) return std::nullopt;
        return QRect(int(*x), int(*y), int(*w), int(*h));
    }

    // Returns once the platform reports the new position, so that the move is not still under way
    // at the next step. A failed assertion leaves only this helper; the test goes on.
    void moveTo(QPoint p) {
        window.control->setPosition(p);
        ASSERT_TRUE(window.settlesAt(QRect(p, window.control->bounds().size())));
    }

    // Members are destroyed in reverse order, so the saver goes before this window and the store.
    testing::TestWindow window{QSize(900, 600)};
    std::shared_ptr<engine::PreferenceStore> prefs;
    WindowGeometrySaver saver;
    int saves = 0;
    QRect lastSaved;
};

TEST_F(SaverTest, ABurstOfMovesLeadsToOneSaveAfterTheLast) {
    saver.start();
    QElapsedTimer sinceLast;
    // The burst lasts longer than the delay: a timer that is not re-armed would save during it.
    for (int i = 0; i < 20; ++i) {
        // 20 rounds of at least 30 ms make 600 ms, well past the 250 ms delay. The last move goes
        // to x = 100 + 19 * 5 = 195, the position expected in the store.
        moveTo(QPoint(100 + i * 5, 80));
        sinceLast.start();
        QTest::qWait(30);
    }
    EXPECT_EQ(saves, 0);
    ASSERT_TRUE(waitUntil([&] { return saves > 0; }, 2s));
    // Timers may fire a little early (coarse timers allow 5%).
    EXPECT_GE(sinceLast.elapsed(), kDelay.count() * 9 / 10);
    QTest::qWait(int(kDelay.count()) * 2);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(stored(), QRect(QPoint(195, 80), QSize(900, 600)));
}

TEST_F(SaverTest, AResizeIsSavedToo) {
    saver.start();
    window.control->setSize(QSize(1000, 700));
    ASSERT_TRUE(waitUntil([&] { return saves == 1; }, 2s));
    EXPECT_EQ(stored()->size(), QSize(1000, 700));
}

TEST_F(SaverTest, NothingIsSavedBeforeStartOrAfterStop) {
    moveTo(QPoint(40, 40));
    QTest::qWait(int(kDelay.count()) * 2);
    EXPECT_EQ(saves, 0);

    saver.start();
    saver.start();  // a second start adds no second listener
    moveTo(QPoint(50, 50));
    ASSERT_TRUE(waitUntil([&] { return saves == 1; }, 2s));
    QTest::qWait(int(kDelay.count()) * 2);
    EXPECT_EQ(saves, 1);

    moveTo(QPoint(60, 60));
    saver.stop();  // drops the pending save
    EXPECT_FALSE(saver.hasPendingSave());
    moveTo(QPoint(70, 70));
    QTest::qWait(int(kDelay.count()) * 2);
    EXPECT_EQ(saves, 1);
    // Neither (60, 60), whose save was dropped, nor (70, 70), reached after stop(), got into the
    // store.
    EXPECT_EQ(stored()->topLeft(), QPoint(50, 50));
}

TEST_F(SaverTest, PauseIgnoresMovesButKeepsAScheduledSave) {
    saver.start();
    moveTo(QPoint(30, 30));
    saver.pause();
    ASSERT_TRUE(saver.hasPendingSave());
    moveTo(QPoint(300, 200));  // the screenshot stretching the window
    ASSERT_TRUE(waitUntil([&] { return saves == 1; }, 2s));
    // The save already scheduled reads the bounds at its time.
    EXPECT_EQ(lastSaved.topLeft(), QPoint(300, 200));
    // No save is pending any more, so a move while paused schedules none.
    moveTo(QPoint(310, 210));
    QTest::qWait(int(kDelay.count()) * 2);
    EXPECT_EQ(saves, 1);

    saver.resume();
    moveTo(QPoint(20, 25));
    ASSERT_TRUE(waitUntil([&] { return saves == 2; }, 2s));
    EXPECT_EQ(stored()->topLeft(), QPoint(20, 25));
}

TEST_F(SaverTest, SmallOrMinimisedWindowsAreNotSaved) {
    saver.start();
    // Lowers the minimum so that the window can take 700 by 500, which is under the 760 by 520 a
    // save needs.
    window.control->setMinimumSize(QSize(200, 200));
    window.control->setSize(QSize(700, 500));
    QTest::qWait(int(kDelay.count()) * 3);
    EXPECT_EQ(saves, 0);

    // This size is usable again, so only the minimised state can hold the save back.
    window.control->setSize(QSize(900, 600));
    window.control->minimize();
    ASSERT_TRUE(waitUntil([&] { return window.control->isMinimized(); }, 2s));
    QTest::qWait(int(kDelay.count()) * 3);
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(stored().has_value());
}

TEST_F(SaverTest, AttachingAnotherWindowMovesTheListener) {
    saver.start();
    testing::TestWindow other;
    // The saver stays started across attach(): the new window is followed without another start().
    saver.attach(other.control.get(), prefs);
    moveTo(QPoint(90, 90));  // the first window no longer counts
    QTest::qWait(int(kDelay.count()) * 2);
    EXPECT_EQ(saves, 0);
    other.control->setPosition(QPoint(15, 16));
    ASSERT_TRUE(waitUntil([&] { return saves == 1; }, 2s));
    EXPECT_EQ(stored()->topLeft(), QPoint(15, 16));
}

}  // namespace
}  // namespace app
