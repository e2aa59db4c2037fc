/*
 * Pins down the decisions taken as the host starts: which window comes first and where, whether
 * the arguments ask for a secondary window, which text scale applies and which media library can
 * be opened. Window plans, arguments and scales are checked by tables of inputs and expected
 * results, while the library search tries real files. A window plan goes one step further:
 * planFirstWindow() makes it, showFirstWindow() applies it to a real widget through window
 * control, and the bounds are polled until they match.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <limits>
#include <memory>

#include "core/utils/mpv_library.h"
#include "engine/storage/preference_store.h"
#include "engine/window/window_control.h"
#include "main/first_window.h"
#include "main/start_arguments.h"
#include "main/text_scale.h"
#include "tests/support/await.h"
#include "tests/support/missing_service.h"

namespace app {
namespace {

using testing_support::await;
using testing_support::waitUntil;
using Kind = FirstWindowPlan::Kind;

// Outlives the writes that take it by reference.
const QString kScaleKey = QString::fromLatin1(kTextScaleKey);

// The session alone picks the kind of window. With one, a saved 1200x800 at (40, 60) is taken over
// and missing parts fall back separately: no position means centred, no size means 960x640.
// Without one, the plan is 280x420 and centred even if the same geometry is saved.
TEST(FirstWindowPlanTest, StoredSessionGivesTheRememberedMainWindowElseTheSignInWindow) {
    const struct {
        const char* label;
        bool signedIn;
        MainWindowGeometry saved;
        FirstWindowPlan expected;
    } cases[] = {
        {"session, saved size and position", true, {QSize(1200, 800), QPoint(40, 60)},
         {Kind::main, QSize(1200, 800), QSize(760, 520), QPoint(40, 60)}},
        {"session, saved size only: centred", true, {QSize(1000, 700), std::nullopt},
         {Kind::main, QSize(1000, 700), QSize(760, 520), std::nullopt}},
        {"session, nothing saved: default size centred", true, {},
         {Kind::main, QSize(960, 640), QSize(760, 520), std::nullopt}},
        {"no session: the saved geometry does not matter", false, {QSize(1200, 800), QPoint(40, 60)},
         {Kind::signIn, QSize(280, 420), QSize(260, 400), std::nullopt}},
        {"no session, nothing saved", false, {}, {Kind::signIn, QSize(280, 420), QSize(260, 400), std::nullopt}},
    };
    for (const auto& c : cases) {
        const FirstWindowPlan plan = planFirstWindow(c.signedIn, c.saved);
        EXPECT_EQ(plan, c.expected) << c.label;
        // centred() has to agree with the position: it holds exactly when the plan carries none.
        EXPECT_EQ(plan.centred(), !c.expected.position.has_value()) << c.label;
    }
}

// A hidden top-level window with window control over it, as the host creates the main window.
class ShowFirstWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        widget_ = std::make_unique<QWidget>();
        // A starting size and place that the cases do not expect, so a match has to come from
        // showFirstWindow().
        widget_->resize(960, 640);
        widget_->move(10, 10);
        control_ = std::make_unique<engine::WindowControl>(widget_.get());
        control_->setFrameless(true);
    }
    void TearDown() override {
        // The control was built on a plain pointer to the widget and so goes first.
        control_.reset();
        widget_.reset();
    }

    // Repeats the centring in Qt's integer arithmetic. On an available area of 1920x1080 at the
    // origin the centre is (959, 539), and a 280x420 window gets its top left corner at (820,
    // 330).
    QPoint centredFor(QSize size) const {
        QScreen* screen = widget_->screen() ? widget_->screen() : QGuiApplication::primaryScreen();
        QRect frame(QPoint(0, 0), size);
        frame.moveCenter(screen->availableGeometry().center());
        return frame.topLeft();
    }
    // Polls for up to two seconds, since a window system may apply a move or resize only after the
    // call has returned.
    bool settlesAt(const QRect& bounds) {
        return waitUntil([&] { return control_->bounds() == bounds; }, std::chrono::milliseconds(2000));
    }

    std::unique_ptr<QWidget> widget_;
    std::unique_ptr<engine::WindowControl> control_;
};

TEST_F(ShowFirstWindowTest, ShapesPlacesTitlesAndShowsTheWindow) {
    const struct {
        const char* label;
        FirstWindowPlan plan;
        std::optional<QPoint> expectedAt;  // none: centred
    } cases[] = {
        {"sign-in window", planFirstWindow(false, {}), std::nullopt},
        {"main window without a position", planFirstWindow(true, {QSize(1000, 700), std::nullopt}), std::nullopt},
        {"main window at its saved position", planFirstWindow(true, {QSize(800, 560), QPoint(20, 30)}), QPoint(20, 30)},
        {"saved position off every display", planFirstWindow(true, {QSize(800, 560), QPoint(9000, 9000)}),
         std::nullopt},
    };
    for (const auto& c : cases) {
        // Hides the window and lowers its minimum so that the visibility and minimum size checked
        // below are the work of this call and not left over from the case before.
        control_->hide();
        control_->setMinimumSize(QSize(1, 1));
        showFirstWindow(control_.get(), c.plan);
        // Where no position is expected, the centre is worked out from the screen the widget is on
        // after being shown. The position (9000, 9000) lies on no display and must end up there
        // too.
        const QPoint at = c.expectedAt.value_or(centredFor(c.plan.size));
        EXPECT_TRUE(settlesAt(QRect(at, c.plan.size)))
            << c.label << ": at " << control_->bounds().x() << "," << control_->bounds().y() << " "
            << control_->bounds().width() << "x" << control_->bounds().height();
        EXPECT_EQ(widget_->minimumSize(), c.plan.minimumSize) << c.label;
        EXPECT_EQ(widget_->windowTitle(), QStringLiteral("Tavrin")) << c.label;
        EXPECT_TRUE(control_->isVisible()) << c.label;
        EXPECT_TRUE(control_->isFrameless()) << c.label;
    }
}

// The match is exact and looks at the first argument alone, so a capital letter, a trailing space
// or a later place in the list each give an ordinary start. The description joins the arguments
// with " | " and adds their count, which leaves " (0)" for an empty list.
TEST(StartArgumentsTest, OnlyAFirstArgumentMultiWindowStartsASecondaryWindow) {
    const struct {
        QStringList args;
        bool secondary;
        const char* described;
    } cases[] = {
        {{}, false, " (0)"},
        {{"multi_window"}, true, "multi_window (1)"},
        {{"multi_window", "3", R"({"page":"join"})"}, true, R"(multi_window | 3 | {"page":"join"} (3))"},
        {{"first", "multi_window"}, false, "first | multi_window (2)"},
        {{"Multi_Window"}, false, "Multi_Window (1)"},
        {{"multi_window "}, false, "multi_window  (1)"},
        {{"first", "with space"}, false, "first | with space (2)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isSecondaryWindowStart(c.args), c.secondary) << c.described;
        EXPECT_EQ(describeStartArguments(c.args), QString::fromUtf8(c.described));
    }
    // Arguments arrive as UTF-8 bytes: the two bytes here become a single character, and the blank
    // in "a b" does not split the argument.
    EXPECT_EQ(startArgumentsFrom({"a b", "\xC3\xA9"}), (QStringList{"a b", QString::fromUtf8("\xC3\xA9")}));
}

// An absent, non-numeric, zero or negative value gives 1.0, while a positive one is held between
// 0.5 and 3.0: 0.01 becomes 0.5 and 40 becomes 3.0. A whole number is accepted too, but the string
// "1.5" is not parsed.
TEST(TextScaleTest, StoredScaleWhenUsableElseTheDefault) {
    const struct {
        const char* label;
        std::function<QCoro::Task<void>(engine::PreferenceStore&)> store;
        double expected;
    } cases[] = {
        {"absent", [](engine::PreferenceStore&) -> QCoro::Task<void> { co_return; }, 1.0},
        {"stored", [](engine::PreferenceStore& p) { return p.setDouble(kScaleKey, 1.25); }, 1.25},
        {"stored as a whole number", [](engine::PreferenceStore& p) { return p.setInt(kScaleKey, 2); }, 2.0},
        {"not a number", [](engine::PreferenceStore& p) { return p.setString(kScaleKey, "1.5"); }, 1.0},
        {"zero", [](engine::PreferenceStore& p) { return p.setDouble(kScaleKey, 0); }, 1.0},
        {"negative", [](engine::PreferenceStore& p) { return p.setDouble(kScaleKey, -1.2); }, 1.0},
        {"tiny", [](engine::PreferenceStore& p) { return p.setDouble(kScaleKey, 0.01); }, 0.5},
        {"huge", [](engine::PreferenceStore& p) { return p.setDouble(kScaleKey, 40); }, 3.0},
    };
    for (const auto& c : cases) {
        // A fresh store for each case, so that the "absent" result and the fallbacks cannot come
        // from an earlier write.
        auto prefs = engine::PreferenceStore::inMemory();
        await(c.store(*prefs));
        EXPECT_DOUBLE_EQ(textScaleFrom(*prefs), c.expected) << c.label;
    }
}

// An override is put in front of the platform names and does not replace them, so a wrong path
// still leaves the system library to be found.
TEST(MpvLibraryTest, AnOverridePathIsTriedBeforeThePlatformNames) {
    EXPECT_EQ(mpvLibraryCandidates({}), (QStringList{"libmpv.so.2", "libmpv.so.1"}));
    EXPECT_EQ(mpvLibraryCandidates("/opt/mpv/libmpv.so"), (QStringList{"/opt/mpv/libmpv.so", "libmpv.so.2", "libmpv.so.1"}));
}

TEST(MpvLibraryTest, TheFirstCandidateThatOpensIsReported) {
    EXPECT_EQ(findMpvLibrary({}), std::nullopt);
    EXPECT_EQ(findMpvLibrary({"/nonexistent/libmpv.so.9"}), std::nullopt);
    const std::optional<QString> system = findMpvLibrary(mpvLibraryCandidates({}));
    if (!system) QUENLO_MISSING("libmpv");
    // The path that cannot be opened is passed over, and the result is the candidate that did
    // open, spelled as it was given.
    EXPECT_EQ(findMpvLibrary({"/nonexistent/libmpv.so.9", *system}), *system);
}

}  // namespace
}  // namespace app
