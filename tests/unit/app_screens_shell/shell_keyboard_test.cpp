/*
 * Drives the shell's side bar, return button and bottom bar by keyboard and checks where focus
 * lands and which signals follow. The fixture lays the three out in one active window, because key
 * clicks go to whatever widget QApplication reports as focused. The activation tests repeat their
 * steps for each entry of kTapKeys and create their signal spies inside the loop, so counts do not
 * carry over from one key to the next. The last test saves pictures and compares two grabs of the
 * bottom bar.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

#include "core/navigation/nav_config.h"
#include "core/shell/bottom_bar.h"
#include "core/shell/return_meeting_button.h"
#include "core/shell/shell_rules.h"
#include "core/shell/side_bar.h"
#include "core/shell/side_bar_item.h"
#include "shared/widgets/avatar_widget.h"
#include "tests/support/screens.h"
#include "tests/support/tap_keys.h"
#include "tests/support/test_paths.h"

namespace app {
namespace {

using testing_support::kTapKeys;
using testing_support::TapKey;

// The shell's bars alone in an active window, every entry shown, the messages branch current.
class ShellKeyboardTest : public ::testing::Test {
protected:
    // Runs once for the suite and is undone after its last test, while SetUp below builds a new
    // window for each test.
    static void SetUpTestSuite() {
        testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR),
                                      testing_support::buildPath(QUENLO_SCREENS_DIR));
    }
    static void TearDownTestSuite() { testing_support::tearDownScreens(); }

    // The bars are children of window_, which is held by value, so the raw pointers stay valid for
    // the whole test and need no delete.
    void SetUp() override {
        entries_ = shell::visibleNavEntries(NavConfig{});
        auto* row = new QHBoxLayout(&window_);
        row->setContentsMargins(0, 0, 0, 0);
        side_ = new SideBar(&window_);
        side_->setModel({.currentIndex = 0,
                         .entries = entries_,
                         .unreadCount = 3,
                         .displayName = QStringLiteral("Alice"),
                         .avatarUrl = std::nullopt});
        row->addWidget(side_);
        auto* column = new QVBoxLayout;
        column->addStretch(1);
        back_ = new ReturnMeetingButton(QStringLiteral("Design review"), &window_);
        column->addWidget(back_, 0, Qt::AlignRight);
        bottom_ = new BottomBar(&window_);
        // Same entries and same index 0 as the side bar, which is why the arrow cases below start
        // from branch 0.
        bottom_->setModel(entries_, 0, 3);
        column->addWidget(bottom_);
        row->addLayout(column, 1);
        window_.resize(480, 600);
        window_.show();
        // Without an active window focusWidget() can be null and press() would have no target. A
        // failed wait here is fatal, so the test body does not run.
        QApplication::setActiveWindow(&window_);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }

    // The target is whichever widget has focus at the moment of the call, so callers set focus
    // first.
    static void press(const TapKey& k) {
        QTest::keyClick(QApplication::focusWidget(), k.key, k.modifiers);
    }

    // Tab from the first stop to the last, the names of the focused widgets in order.
    QStringList tabChain(int stops) {
        // A fixed starting point, so the chain does not depend on what had focus before.
        side_->avatar()->setFocus(Qt::TabFocusReason);
        QStringList out;
        for (int i = 0; i < stops; ++i) {
            QWidget* focus = QApplication::focusWidget();
            // The avatar is recognised by its pointer, the others by object name. A stop without a
            // name would show up as an empty string and fail the comparison.
            out << (focus == side_->avatar() ? QStringLiteral("avatar") : focus->objectName());
            // Tab is sent after the name is recorded, so the last one moves on to a widget that is
            // not listed: 7 stops give 7 names and 7 Tabs.
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        return out;
    }

    QWidget window_;
    std::vector<shell::NavEntry> entries_;
    SideBar* side_ = nullptr;
    ReturnMeetingButton* back_ = nullptr;
    BottomBar* bottom_ = nullptr;
};

// The bottom bar counts as a single stop however many entries it shows; moving inside it is the
// job of the arrow keys, tested further down.
TEST_F(ShellKeyboardTest, TabWalksTheSideBarFromTheTopThenTheContent) {
    EXPECT_EQ(tabChain(7), (QStringList{"avatar", "sideBarItem0", "sideBarItem1", "sideBarItem2",
                                        "sideBarSettings", "returnMeetingButton", "bottomBar"}));
}

TEST_F(ShellKeyboardTest, EnterOrSpaceOpensWhatTheFocusedSideBarControlOpens) {
    for (const TapKey& k : kTapKeys) {
        SCOPED_TRACE(k.name);
        QSignalSpy selected(side_, &SideBar::selected);
        QSignalSpy avatar(side_, &SideBar::avatarTapped);
        QSignalSpy settings(side_, &SideBar::settingsTapped);
        QSignalSpy back(back_, &QAbstractButton::clicked);
        // One key per item, so the emissions arrive in item order and the one at i can be matched
        // with itemBranches()[i] below.
        for (size_t i = 0; i < side_->items().size(); ++i) {
            side_->items()[i]->setFocus(Qt::TabFocusReason);
            press(k);
        }
        side_->avatar()->setFocus(Qt::TabFocusReason);
        press(k);
        side_->settingsButton()->setFocus(Qt::TabFocusReason);
        press(k);
        back_->setFocus(Qt::TabFocusReason);
        press(k);
        // Fatal on purpose: the loop below indexes three recorded emissions and would read past
        // the end of a shorter list.
        ASSERT_EQ(selected.count(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(selected.at(i).at(0).toInt(), side_->itemBranches()[i]);
        EXPECT_EQ(avatar.count(), 1);
        EXPECT_EQ(settings.count(), 1);
        // Space is the button's own and acts on release: keyClick gives both.
        EXPECT_EQ(back.count(), 1);
    }
}

// The positions run from 0 to 3 and do not wrap: four Rights from 0 stop at 3, Left at 0 stays at
// 0, and End followed by Left gives 2.
TEST_F(ShellKeyboardTest, ArrowsMoveAlongTheBottomBarAndEnterOrSpaceSwitches) {
    const struct {
        const char* name;
        QList<Qt::Key> moves;
        int branch;
    } cases[] = {
        {"the shown branch", {}, 0},
        {"one right", {Qt::Key_Right}, 1},
        {"past the end", {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}, 3},
        {"back left", {Qt::Key_End, Qt::Key_Left}, 2},
        {"before the start", {Qt::Key_Left}, 0},
        {"home", {Qt::Key_End, Qt::Key_Home}, 0},
    };
    for (const auto& c : cases) {
        for (const TapKey& k : kTapKeys) {
            SCOPED_TRACE(std::string(c.name) + ", " + k.name);
            // Focus leaves the bar first so that the next call is a real focus change. Setting
            // focus on a widget that already has it does nothing, and the position from the
            // previous case could remain.
            side_->settingsButton()->setFocus(Qt::TabFocusReason);
            bottom_->setFocus(Qt::TabFocusReason);  // Tab lands on the branch shown
            for (Qt::Key move : c.moves) QTest::keyClick(bottom_, move);
            // Created after the moves, so it counts only what the activation key causes.
            QSignalSpy tapped(bottom_, &BottomBar::tapped);
            press(k);
            ASSERT_EQ(tapped.count(), 1);
            EXPECT_EQ(tapped.at(0).at(0).toInt(), c.branch);
            EXPECT_EQ(bottom_->focusedPosition(), c.branch);
        }
    }
}

TEST_F(ShellKeyboardTest, TheFocusedControlShowsItsFrame) {
    side_->items()[1]->setFocus(Qt::TabFocusReason);
    testing_support::saveScreen(window_, testing_support::buildPath(QUENLO_SCREENS_DIR),
                                "shell_keyboard_side_item");
    side_->avatar()->setFocus(Qt::TabFocusReason);
    testing_support::saveScreen(window_, testing_support::buildPath(QUENLO_SCREENS_DIR),
                                "shell_keyboard_avatar");
    bottom_->setFocus(Qt::TabFocusReason);
    QTest::keyClick(bottom_, Qt::Key_Right);
    // Taken while the bar has focus and its position is one right of the shown branch. Once focus
    // has gone to the settings button, the same bar has to look different.
    const QImage before = bottom_->grab().toImage();
    testing_support::saveScreen(window_, testing_support::buildPath(QUENLO_SCREENS_DIR),
                                "shell_keyboard_bottom_bar");
    // The frame is painted, and it follows the keyboard.
    side_->settingsButton()->setFocus(Qt::TabFocusReason);
    // Lets queued events run before the second grab, so that it reflects the focus change.
    QCoreApplication::processEvents();
    EXPECT_NE(bottom_->grab().toImage(), before);
}

}  // namespace
}  // namespace app
