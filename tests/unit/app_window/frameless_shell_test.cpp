/*
 * Checks the geometry, stacking and button behaviour of a frameless window shell against a real,
 * shown window. ShellTest's makeShell puts a shell into the window's layout and waits for the
 * content area to reach its height, so that later geometry checks and hit tests read settled
 * positions. Tests then click the title bar or change the window directly, and wait where the
 * platform may report the new state later. The immersive flag is shared by the whole process, so
 * the fixture switches it off before and after each of its tests.
 */
#include "core/window/frameless_shell.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "core/window/immersive_mode.h"
#include "core/window/resize_grip.h"
#include "core/window/title_bar.h"
#include "core/window/title_button.h"
#include "tests/support/await.h"
#include "tests/unit/app_window/test_window.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using testing_support::waitUntil;

TEST(ResizeGripTest, EightGripsAlongTheEdgesAndCorners) {
    // Edge strips are 6 thick and corners 14 square, so in 800 by 600 the bottom strip starts at
    // 600 - 6 = 594 and the right-hand corners at 800 - 14 = 786. The strips run the full length
    // and overlap the corners. The order counts: corners come last, and later siblings lie on top
    // in Qt.
    const QList<GripPlacement> grips = ResizeGrip::placements(QSize(800, 600));
    const QList<GripPlacement> expected{
        {Qt::TopEdge, QRect(0, 0, 800, 6), Qt::SizeVerCursor},
        {Qt::BottomEdge, QRect(0, 594, 800, 6), Qt::SizeVerCursor},
        {Qt::LeftEdge, QRect(0, 0, 6, 600), Qt::SizeHorCursor},
        {Qt::RightEdge, QRect(794, 0, 6, 600), Qt::SizeHorCursor},
        {Qt::TopEdge | Qt::LeftEdge, QRect(0, 0, 14, 14), Qt::SizeFDiagCursor},
        {Qt::TopEdge | Qt::RightEdge, QRect(786, 0, 14, 14), Qt::SizeBDiagCursor},
        {Qt::BottomEdge | Qt::LeftEdge, QRect(0, 586, 14, 14), Qt::SizeBDiagCursor},
        {Qt::BottomEdge | Qt::RightEdge, QRect(786, 586, 14, 14), Qt::SizeFDiagCursor},
    };
    ASSERT_EQ(grips.size(), expected.size());
    for (qsizetype i = 0; i < grips.size(); ++i) EXPECT_EQ(grips[i], expected[i]) << "grip " << i;
}

// The main window's shell over a shown window.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override { ImmersiveMode::set(false); }
    void TearDown() override { ImmersiveMode::set(false); }

    // Call it once per test, as a widget takes only one layout. The layout hands the shell to the
    // window's widget, which deletes it. With an empty |onClose| the close button goes to the
    // window control. A timeout of the wait is not reported here; it shows in the caller's checks.
    FramelessShell* makeShell(std::function<void()> onClose = {}, bool resizable = true) {
        auto* layout = new QVBoxLayout(window.widget.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* shell = new FramelessShell(window.control.get(), QStringLiteral("Tavrin"),
                                         std::move(onClose), resizable);
        auto* content = new QLabel(QStringLiteral("content"));
        content->setObjectName(QStringLiteral("content"));
        shell->setChild(content);
        layout->addWidget(shell);
        shell->show();
        waitUntil([&] {
            return shell->contentArea()->height() == window.widget->height() - TitleBar::kHeight;
        });
        return shell;
    }

    // The widget that would take a mouse press at |pos| of the shell's content area.
    QWidget* hitInContent(FramelessShell* shell, QPoint pos) {
        // Positions are relative to the content area, not the window. childAt skips hidden
        // widgets, so the content is found wherever the grips are hidden.
        return shell->contentArea()->childAt(pos);
    }

    testing::TestWindow window{QSize(900, 600)};
};

TEST_F(ShellTest, TitleBarIsThirtySixHighOverTheContent) {
    FramelessShell* shell = makeShell();
    EXPECT_EQ(shell->titleBar()->height(), TitleBar::kHeight);
    EXPECT_EQ(shell->titleBar()->title(), QStringLiteral("Tavrin"));
    // In the shell's coordinates the area starts under the 36 high bar and keeps 600 - 36 = 564.
    // The child's geometry is relative to the area, so it starts at 0.
    EXPECT_EQ(shell->contentArea()->geometry(), QRect(0, 36, 900, 564));
    EXPECT_EQ(shell->child()->geometry(), QRect(0, 0, 900, 564));
    EXPECT_EQ(shell->titleBar()->closeButton()->size(), TitleButton::kSize);
}

TEST_F(ShellTest, GripsLieOverTheContentEdgesWithCornersOnTop) {
    FramelessShell* shell = makeShell();
    ASSERT_EQ(shell->grips().size(), 8);
    const QSize area = shell->contentArea()->size();
    // (10, 10) lies outside the 6 thick strips but inside the 14 square corner. (2, 2) lies in the
    // top strip, the left strip and the corner, so it gives both edges only if the corner is on
    // top.
    const struct {
        QPoint at;
        Qt::Edges edges;
    } cases[] = {
        {{400, 2}, Qt::TopEdge},
        {{400, area.height() - 2}, Qt::BottomEdge},
        {{2, 300}, Qt::LeftEdge},
        {{area.width() - 2, 300}, Qt::RightEdge},
        {{2, 2}, Qt::TopEdge | Qt::LeftEdge},
        {{10, 10}, Qt::TopEdge | Qt::LeftEdge},
        {{area.width() - 10, 3}, Qt::TopEdge | Qt::RightEdge},
        {{3, area.height() - 10}, Qt::BottomEdge | Qt::LeftEdge},
        {{area.width() - 1, area.height() - 1}, Qt::BottomEdge | Qt::RightEdge},
    };
    for (const auto& c : cases) {
        auto* grip = qobject_cast<ResizeGrip*>(hitInContent(shell, c.at));
        ASSERT_NE(grip, nullptr) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(grip->edges(), c.edges) << c.at.x() << "," << c.at.y();
    }
    EXPECT_EQ(hitInContent(shell, QPoint(400, 300))->objectName(), QStringLiteral("content"));
    EXPECT_EQ(shell->grips()[4]->cursor().shape(), Qt::SizeFDiagCursor);
}

TEST_F(ShellTest, ANonResizableShellHasNoGrips) {
    FramelessShell* shell = makeShell({}, false);
    EXPECT_TRUE(shell->grips().isEmpty());
    EXPECT_EQ(hitInContent(shell, QPoint(1, 1))->objectName(), QStringLiteral("content"));
    EXPECT_TRUE(shell->titleBar()->isVisible());
}

TEST_F(ShellTest, ImmersiveModeShowsTheContentAlone) {
    FramelessShell* shell = makeShell();
    ImmersiveMode::set(true);
    EXPECT_FALSE(shell->titleBar()->isVisible());
    // The title bar is expected to hide at once, while the layout may hand its 36 pixels to the
    // content only when events run, hence the wait.
    ASSERT_TRUE(
        waitUntil([&] { return shell->contentArea()->geometry() == QRect(0, 0, 900, 600); }));
    for (ResizeGrip* grip : shell->grips()) EXPECT_FALSE(grip->isVisible());
    EXPECT_EQ(hitInContent(shell, QPoint(1, 1))->objectName(), QStringLiteral("content"));

    ImmersiveMode::set(false);
    EXPECT_TRUE(shell->titleBar()->isVisible());
    for (ResizeGrip* grip : shell->grips()) EXPECT_TRUE(grip->isVisible());
    ASSERT_TRUE(
        waitUntil([&] { return shell->contentArea()->geometry() == QRect(0, 36, 900, 564); }));

    // A shell created while the flag is on starts without title bar.
    ImmersiveMode::set(true);
    FramelessShell late(window.control.get(), QStringLiteral("late"));
    // The late shell is not shown, so isVisible would be false in either case; isHidden is true
    // only for a title bar that was itself hidden.
    EXPECT_TRUE(late.titleBar()->isHidden());
}

TEST_F(ShellTest, MaximiseIconFollowsTheWindowWhateverMaximisedIt) {
    FramelessShell* shell = makeShell();
    TitleButton* maximize = shell->titleBar()->maximizeButton();
    EXPECT_EQ(maximize->icon(), TitleButton::Icon::maximize);

    window.control->maximize();  // e.g. a system shortcut
    // The button was not clicked, so the shell has to learn of the change from the window.
    ASSERT_TRUE(waitUntil([&] { return shell->isMaximized(); }, 2s));
    EXPECT_EQ(maximize->icon(), TitleButton::Icon::restore);

    QTest::mouseClick(maximize, Qt::LeftButton);  // the button restores a maximised window
    ASSERT_TRUE(waitUntil([&] { return !shell->isMaximized(); }, 2s));
    EXPECT_EQ(maximize->icon(), TitleButton::Icon::maximize);
    EXPECT_FALSE(window.control->isMaximized());

    QTest::mouseDClick(shell->titleBar(), Qt::LeftButton, {}, QPoint(100, 18));  // the title
    ASSERT_TRUE(waitUntil([&] { return shell->isMaximized(); }, 2s));
    QTest::mouseDClick(shell->titleBar(), Qt::LeftButton, {}, QPoint(100, 18));
    EXPECT_TRUE(waitUntil([&] { return !shell->isMaximized(); }, 2s));
}

TEST_F(ShellTest, AShellOnAnAlreadyMaximisedWindowShowsRestore) {
    window.control->maximize();
    ASSERT_TRUE(waitUntil([&] { return window.control->isMaximized(); }, 2s));
    // The window changed before the shell existed, so the shell has to read the state when it is
    // created. makeShell compares with the widget's current height, so its wait fits a maximised
    // window too.
    FramelessShell* shell = makeShell();
    EXPECT_TRUE(shell->isMaximized());
    EXPECT_EQ(shell->titleBar()->maximizeButton()->icon(), TitleButton::Icon::restore);
    EXPECT_EQ(shell->grips().size(), 8);  // a maximised main window keeps its grips
}

TEST_F(ShellTest, CloseOfTheMainWindowOnlyRequestsIt) {
    window.control->setPreventClose(true);
    FramelessShell* shell = makeShell();
    QSignalSpy requested(window.control.get(), &engine::WindowControl::closeRequested);
    QTest::mouseClick(shell->titleBar()->closeButton(), Qt::LeftButton);
    EXPECT_EQ(requested.count(), 1);
    EXPECT_TRUE(window.widget->isVisible());
}

TEST_F(ShellTest, AGivenCloseActionReplacesTheRequest) {
    window.control->setPreventClose(true);
    int closes = 0;
    // The action refers to a local counter, while the shell lives in the fixture's window until
    // after the test body; no close click may come later than that.
    FramelessShell* shell = makeShell([&] { ++closes; }, false);
    QSignalSpy requested(window.control.get(), &engine::WindowControl::closeRequested);
    QTest::mouseClick(shell->titleBar()->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(requested.count(), 0);
}

TEST_F(ShellTest, MinimiseButtonMinimisesAndPressingElsewhereDoesNot) {
    FramelessShell* shell = makeShell();
    TitleButton* minimize = shell->titleBar()->minimizeButton();
    // A press that ends outside the button is no tap.
    QTest::mousePress(minimize, Qt::LeftButton);
    QTest::mouseRelease(minimize, Qt::LeftButton, {}, QPoint(-20, 5));
    // Gives a wrongly started minimise time to show before the negative check.
    QTest::qWait(50);
    EXPECT_FALSE(window.control->isMinimized());
    QTest::mouseClick(minimize, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return window.control->isMinimized(); }, 2s));
}

TEST_F(ShellTest, ReplacingTheChildKeepsItUnderTheGrips) {
    FramelessShell* shell = makeShell();
    auto* next = new QLabel(QStringLiteral("next"));
    next->setObjectName(QStringLiteral("next"));
    // QPointer turns null when its widget is destroyed, so the old child can be watched without
    // touching freed memory. The wait below allows for a deferred deletion.
    QPointer<QWidget> old = shell->child();
    shell->setChild(next);
    EXPECT_TRUE(waitUntil([&] { return old.isNull(); }));
    EXPECT_EQ(next->geometry(), QRect(QPoint(0, 0), shell->contentArea()->size()));
    // A newly added sibling lies on top in Qt unless the stacking is corrected, so the left edge
    // is probed again after the exchange.
    EXPECT_NE(qobject_cast<ResizeGrip*>(hitInContent(shell, QPoint(2, 300))), nullptr);
    EXPECT_EQ(hitInContent(shell, QPoint(400, 300)), next);
}

}  // namespace
}  // namespace app
