/*
 * Drives the signed-in shell from the outside: the tests sign in through the login page at a
 * chosen window size, click items in the bottom bar or side bar, then check the router's location,
 * the widgets on screen and the provider state. signInAt has to run first, because the tap helpers
 * dereference shell(), which is null until the shell has been built. The window's width decides
 * which bar is in use, so a resize in mid-test carries the same session from one layout to the
 * other. Meetings and unread counts are put in through the provider container, and the shell is
 * expected to follow them.
 */
#include "tests/integration/app_login/app_login_fixture.h"

#include <QDir>
#include <QPushButton>
#include <QStackedWidget>

#include "core/shell/bottom_bar.h"
#include "core/shell/main_shell.h"
#include "core/shell/return_meeting_button.h"
#include "core/shell/side_bar.h"
#include "core/shell/side_bar_item.h"
#include "core/window/sub_window_bus.h"
#include "features/im/pages/chat_page.h"
#include "features/im/pages/chat_triple_layout.h"
#include "features/im/providers/chat_notifier.h"
#include "features/im/providers/conversation_list_notifier.h"
#include "features/meeting/pages/meeting_room_page.h"
#include "features/meeting/providers/active_meeting.h"
#include "shared/widgets/avatar_widget.h"
#include "tests/support/test_paths.h"

namespace app::login_testing {
namespace {

using testing_support::await;
using testing_support::waitUntil;

// The shell turns wide at a width of 900, so 760 gives the bottom bar and 1280 the side bar.
constexpr QSize kNarrow{760, 640};
constexpr QSize kWide{1280, 800};

// Signed in through the server, then driven by taps on the shell's bars.
class ShellFlowTest : public AppLoginTest {
protected:
    // Leaves the window signed in on /im with the shell built. A failed ASSERT in here returns
    // from this helper alone; the calling test carries on with the failure recorded.
    void signInAt(QSize size) {
        router(size);
        signInByClicks();
        ASSERT_TRUE(reaches("/im"));
        // The route and the widget are waited for separately, since the helpers below need the
        // shell itself and not just its location.
        ASSERT_TRUE(waitUntil([&] { return shell() != nullptr; }));
    }

    // Looked up afresh on each call, so a shell replaced after signing out and in again is found
    // too; null while the window holds none.
    MainShell* shell() { return window_->findChild<MainShell*>(); }

    // Processes pending events once, so that posted layout work for the new size is done before
    // the caller looks.
    void resizeWindow(QSize size) {
        window_->resize(size);
        QCoreApplication::processEvents();
    }

    // A branch number is not a position in the bar: the entry is found by its branchIndex, and the
    // click goes to the centre of that position's rectangle, because the bar is one widget that
    // takes the clicks for its entries. A branch without an entry fails the test.
    void tapBottomBar(int branch) {
        BottomBar* bar = shell()->bottomBar();
        ASSERT_TRUE(bar->isVisible());
        const auto& entries = bar->entries();
        for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
            if (entries[i].branchIndex == branch) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->itemRect(i).center());
                return;
            }
        }
        FAIL() << "no bottom bar item for branch " << branch;
    }

    // Here each entry is a widget of its own. The index found in itemBranches() picks the widget
    // from items(), so the two lists have to keep the same order.
    void tapSideBar(int branch) {
        SideBar* bar = shell()->sideBar();
        ASSERT_TRUE(bar->isVisible());
        const auto& branches = bar->itemBranches();
        for (size_t i = 0; i < branches.size(); ++i) {
            if (branches[i] == branch) {
                QTest::mouseClick(bar->items()[i], Qt::LeftButton);
                return;
            }
        }
        FAIL() << "no side bar tile for branch " << branch;
    }

    // Names what fills the shell's content area, which in the wide layout can be a triple layout
    // and not the router's page. Empty when there is no content.
    QString shownContent() {
        QWidget* content = shell()->content();
        return content ? content->objectName() : QString();
    }

    ActiveMeetingNotifier& meetings() { return container().read(activeMeetingProvider); }

    // Meeting 42 as the active meeting, on screen; its embedded page.
    QWidget* openMeeting() {
        // The call only changes provider state; the shell builds the page in answer to it, so
        // events are processed before the page is read. The result is null if no page was built.
        meetings().open(ActiveMeeting{.meetingId = 42,
                                      .title = "Design review",
                                      .code = "884422",
                                      .password = "pw",
                                      .visible = true});
        QCoreApplication::processEvents();
        return shell()->meetingRoom();
    }
};

TEST_F(ShellFlowTest, TheBottomBarSwitchesBranchesAndKeepsTheirPages) {
    signInAt(kNarrow);
    EXPECT_FALSE(shell()->isWideLayout());
    EXPECT_EQ(shell()->bottomBar()->entries().size(), 4u);
    // Kept to tell the same page from a new one: a rebuilt page would also report /im, so the
    // location alone cannot show that the branch kept its state.
    QWidget* messages = router().currentPage();

    tapBottomBar(2);
    EXPECT_EQ(at(), "/meeting");
    EXPECT_EQ(shell()->bottomBar()->selectedPosition(), 2);
    tapBottomBar(3);
    EXPECT_EQ(at(), "/profile");

    tapBottomBar(0);
    EXPECT_EQ(at(), "/im");
    EXPECT_EQ(router().currentPage(), messages) << "the branch kept its page";

    // The branch already shown starts over (through "/home"): what was stacked on it goes.
    router().push("/im");
    // The pushed page has the same location as the one beneath it, so only the pointer shows that
    // something lies on top. After the tap the first page is back and nothing is left to pop.
    ASSERT_NE(router().currentPage(), messages);
    tapBottomBar(0);
    EXPECT_EQ(at(), "/im");
    EXPECT_EQ(router().currentPage(), messages);
    EXPECT_FALSE(router().canPop());
}

TEST_F(ShellFlowTest, TheSideBarAtNineHundredPixelsShowsTheWideLayouts) {
    // 899 and 900 are the two sides of the breakpoint. The height stays at 640, so the width alone
    // makes the change.
    signInAt({899, 640});
    EXPECT_FALSE(shell()->isWideLayout());
    resizeWindow({900, 640});
    ASSERT_TRUE(shell()->isWideLayout());
    EXPECT_FALSE(shell()->bottomBar()->isVisible());
    // Branch 3, the profile, has no entry in the side bar, though the bottom bar has one.
    EXPECT_EQ(shell()->sideBar()->itemBranches(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(shownContent(), "ChatTripleLayout");

    tapSideBar(1);
    EXPECT_EQ(at(), "/contact");
    EXPECT_EQ(shownContent(), "ContactTripleLayout");
    // Other branches show their own page beside the side bar.
    tapSideBar(2);
    EXPECT_EQ(at(), "/meeting");
    EXPECT_EQ(router().currentPage()->objectName(), "MeetingListPage");
    // The page may sit at any depth inside the content widget, hence the ancestor check and not a
    // comparison of pointers.
    EXPECT_TRUE(shell()->content()->isAncestorOf(router().currentPage()));
}

TEST_F(ShellFlowTest, TheWideLayoutOpensAConversationWithItsHistoryBesideTheList) {
    signInAt(kWide);
    // The list arrives after sign-in, and first() below needs at least one element.
    ASSERT_TRUE(waitUntil([&] { return !container().readState(conversationListProvider).list.isEmpty(); }));
    auto* layout = shell()->findChild<ChatTripleLayout*>();
    ASSERT_TRUE(layout);
    const ConversationModel first = container().readState(conversationListProvider).list.first();
    // The conversation is selected on the layout directly, not by a click on a row. The chat page
    // may appear later, so chat() is polled until it holds a ChatPage.
    layout->select(first);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ChatPage*>(layout->chat()) != nullptr; }));
    // The history is a load of its own, keyed by the conversation's id: the page can exist while
    // its messages are still on the way.
    ASSERT_TRUE(waitUntil([&] {
        const ChatState& state = container().readState(chatProvider(first.id));
        return !state.isLoading && !state.messages.isEmpty();
    }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(layout->isAncestorOf(layout->chat()));
#ifdef QUENLO_SCREENS_DIR
    // A build that defines QUENLO_SCREENS_DIR also saves a picture of the wide chat. The directory
    // is made first, because saving a pixmap does not create one.
    QDir().mkpath(testing_support::buildPath(QUENLO_SCREENS_DIR));
    window_->grab().save(
        testing_support::buildPath(QUENLO_SCREENS_DIR "/app_wide_chat_1280x800.png"));
#endif
}

TEST_F(ShellFlowTest, TheAvatarAndTheSettingsButtonOpenTheProfileSheet) {
    signInAt(kWide);
    EXPECT_EQ(shell()->sideBar()->avatar()->name(),
              container().readState(authProvider).user->displayName());

    QTest::mouseClick(shell()->sideBar()->settingsButton(), Qt::LeftButton);
    ASSERT_EQ(router().currentPage()->objectName(), "ProfileSheet");
    // The sheet is closed between the two ways of opening it; left open, it would let the avatar's
    // check pass without the avatar doing anything.
    auto* close = router().currentPage()->findChild<QPushButton*>("profileSheetClose");
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(at(), "/im");
    EXPECT_NE(router().currentPage()->objectName(), "ProfileSheet");

    QTest::mouseClick(shell()->sideBar()->avatar(), Qt::LeftButton);
    EXPECT_EQ(router().currentPage()->objectName(), "ProfileSheet");
}

TEST_F(ShellFlowTest, WideningOnTheProfileBranchMovesToTheFirstEntry) {
    signInAt(kNarrow);
    tapBottomBar(3);
    ASSERT_EQ(at(), "/profile");
    // The side bar that takes over at this width cannot show the profile branch as selected, so
    // the shell has to leave it. The move may finish after the resize returns, so it is waited
    // for.
    resizeWindow(kWide);
    EXPECT_TRUE(reaches("/im"));
}

TEST_F(ShellFlowTest, TheEmbeddedMeetingHidesShowsAndStaysInSightAtAnyWidth) {
    signInAt(kWide);
    // This pointer is the reference for the whole test: later meetingRoom() checks compare against
    // it, so a page rebuilt on hiding or resizing is caught.
    QWidget* room = openMeeting();
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(room->isVisible());
    EXPECT_FALSE(shell()->returnMeetingButton()->isVisible());
    auto* page = qobject_cast<MeetingRoomPage*>(room);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isEmbedded());
    EXPECT_EQ(page->meetingId(), 42);
    EXPECT_EQ(page->password(), "pw");

    // Another entry hides the meeting and shows the way back.
    tapSideBar(1);
    EXPECT_EQ(at(), "/contact");
    EXPECT_FALSE(room->isVisible());
    EXPECT_EQ(shell()->meetingRoom(), room) << "a hidden meeting stays alive";
    ReturnMeetingButton* back = shell()->returnMeetingButton();
    ASSERT_TRUE(back->isVisible());
    EXPECT_EQ(back->title(), "Design review");
    // QRect's right() and bottom() name the last pixel inside, for both rectangles alike, so the
    // difference is the plain gap: a parent 1000 wide has its right edge at 999.
    const QRect area = back->parentWidget()->rect();
    EXPECT_EQ(area.right() - back->geometry().right(), MainShell::kReturnButtonMargin);
    EXPECT_EQ(area.bottom() - back->geometry().bottom(), MainShell::kReturnButtonMargin);
    // It covers nothing of the pages: they end above it.
    const auto pagesClearOf = [&](ReturnMeetingButton* button) {
        const QWidget* pages = shell()->content()->parentWidget();
        // Strictly less, since bottom() is the last row the pages use: pages ending at row 499 are
        // clear of a button starting at row 500.
        return pages->geometry().bottom() < button->geometry().top();
    };
    EXPECT_TRUE(pagesClearOf(back));

    // The meetings entry brings it back without leaving the branch.
    tapSideBar(2);
    EXPECT_TRUE(room->isVisible());
    EXPECT_EQ(at(), "/contact");
    EXPECT_FALSE(back->isVisible());
    // A second tap while the meeting is showing must not toggle it away or switch the branch.
    tapSideBar(2);
    EXPECT_TRUE(room->isVisible());
    EXPECT_EQ(at(), "/contact");

    // Hides the meeting once more, this time behind /im, so that the button itself can be tried as
    // the way back.
    tapSideBar(0);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_TRUE(room->isVisible());
    EXPECT_TRUE(container().readState(activeMeetingProvider)->visible);

    // A narrow window keeps the same meeting on screen, above the bottom bar, whose entries hide
    // and show it as the side bar's do.
    resizeWindow(kNarrow);
    ASSERT_EQ(shell()->meetingRoom(), room) << "the same page and room, no second join";
    EXPECT_TRUE(room->isVisible());
    EXPECT_TRUE(shell()->bottomBar()->isVisible());
    // Both edges are mapped to window coordinates, as geometries under different parents cannot be
    // compared. The room's height is one past its last row, so equal values mean that the two
    // touch without overlapping.
    EXPECT_LE(room->mapTo(window_.get(), QPoint(0, room->height())).y(),
              shell()->bottomBar()->mapTo(window_.get(), QPoint(0, 0)).y());
    tapBottomBar(1);
    EXPECT_FALSE(room->isVisible());
    EXPECT_TRUE(back->isVisible()) << "a hidden meeting always shows its way back";
    // The narrow layout centres the button instead of putting it in the corner. One pixel of
    // tolerance absorbs the rounding in QRect::center() when one width is odd and the other even.
    EXPECT_NEAR(back->geometry().center().x(), back->parentWidget()->rect().center().x(), 1)
        << "clear of the narrow pages' own corner button";
    EXPECT_TRUE(pagesClearOf(back));
    tapBottomBar(2);
    EXPECT_TRUE(room->isVisible());
    EXPECT_FALSE(back->isVisible());
    resizeWindow(kWide);
    EXPECT_EQ(shell()->meetingRoom(), room);
    EXPECT_TRUE(room->isVisible());

    // Leaving ends the meeting where the taps above only hid it. The shell drops its page, so room
    // must not be used from here on.
    meetings().exit();
    QCoreApplication::processEvents();
    EXPECT_EQ(shell()->meetingRoom(), nullptr);
    EXPECT_FALSE(shell()->returnMeetingButton()->isVisible());
}

// A chat pushed on the root navigator in a narrow window covers the shell and its return button;
// the hidden meeting's microphone is still live, so the way back lies over the chat and brings the
// meeting back.
TEST_F(ShellFlowTest, AChatOverTheShellKeepsTheWayBackToTheHiddenMeeting) {
    signInAt(kNarrow);
    ASSERT_TRUE(
        waitUntil([&] { return !container().readState(conversationListProvider).list.isEmpty(); }));
    QWidget* room = openMeeting();
    ASSERT_NE(room, nullptr);
    tapBottomBar(1);
    ASSERT_FALSE(room->isVisible());

    const ConversationModel first = container().readState(conversationListProvider).list.first();
    router().pushPage(new ChatPage(container(), first, false));
    ASSERT_TRUE(
        waitUntil([&] { return qobject_cast<ChatPage*>(router().currentPage()) != nullptr; }));
    // The shell's own button goes out of sight together with the shell, which is why the covering
    // button is a separate widget. It is asked for only once the shell is hidden.
    ASSERT_TRUE(waitUntil([&] { return !shell()->isVisible(); }));
    QCoreApplication::processEvents();
    ReturnMeetingButton* back = shell()->coveringReturnButton();
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->isVisible());
    EXPECT_EQ(back->title(), "Design review");
    // childAt works in window coordinates and returns the innermost visible widget at the point,
    // so getting the button itself shows that it is on top there.
    const QPoint middle = back->mapTo(window_.get(), back->rect().center());
    EXPECT_EQ(window_->childAt(middle), back) << "nothing of the chat lies over it";

    QTest::mouseClick(back, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(qobject_cast<ChatPage*>(router().currentPage())) << "the chat gives way";
    EXPECT_TRUE(container().readState(activeMeetingProvider)->visible);
    // The provider state has already changed by now, while the page may take longer to come back
    // into view.
    EXPECT_TRUE(waitUntil([&] { return room->isVisible(); }));
    EXPECT_FALSE(back->isVisible());

    // Over the shell itself the shell's own button is the way back.
    tapBottomBar(1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shell()->returnMeetingButton()->isVisible());
    EXPECT_FALSE(back->isVisible());
    meetings().exit();
}

TEST_F(ShellFlowTest, OnlyTheMessagesEntryCarriesTheUnreadCount) {
    signInAt(kNarrow);
    // The demo conversations (with unread messages of their own) load first; a refresh landing
    // after the upserts below would change the totals under the test.
    ASSERT_TRUE(waitUntil([&] {
        const ConversationListState& state = container().readState(conversationListProvider);
        return !state.isLoading && !state.list.isEmpty();
    }));
    // Totals are compared with this starting value and not with fixed numbers: a baseline of 4
    // would have to become 4 + 3 + 2 = 9.
    const int baseline = container().readState(conversationListProvider).totalUnread();
    ConversationListNotifier& list = container().read(conversationListProvider);
    ConversationModel group;
    group.id = 9001;
    group.type = 2;
    group.name = "Team";
    group.unreadCount = 3;
    list.upsertConversation(group);
    // The copy gets an id of its own to be a second conversation, and another type, so that both
    // types are shown to count: 3 + 2 = 5.
    ConversationModel direct = group;
    direct.id = 9002;
    direct.type = 1;
    direct.unreadCount = 2;
    list.upsertConversation(direct);
    EXPECT_EQ(shell()->bottomBar()->unreadCount(), baseline + 5);

    resizeWindow(kWide);
    // The items are live widgets, so the same list read again after clearUnread gives the new
    // counts.
    const auto& items = shell()->sideBar()->items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->badgeCount(), baseline + 5);
    EXPECT_EQ(items[1]->badgeCount(), 0);
    EXPECT_EQ(items[2]->badgeCount(), 0);

    list.clearUnread(9001);
    list.clearUnread(9002);
    EXPECT_EQ(items[0]->badgeCount(), baseline);
}

TEST_F(ShellFlowTest, SigningOutFromASecondaryWindowReturnsToSignInAndBack) {
    signInAt(kNarrow);
    // Shows that the handler is there while signed in; otherwise its absence after the logout
    // would prove nothing.
    EXPECT_TRUE(SubWindowBus::hasHandler("settingsAction"));
    // Actions that change nothing here leave the session alone.
    await(shell()->handleSettingsAction(QVariantMap{{"action", "localeChanged"}, {"code", ""}}));
    await(shell()->handleSettingsAction(QVariantMap{{"action", "restart"}}));
    EXPECT_EQ(at(), "/im");

    await(shell()->handleSettingsAction(QVariantMap{{"action", "logout"}}));
    ASSERT_TRUE(reaches("/login"));
    // The handler may be removed later than the route changes, so its removal is waited for as
    // well.
    ASSERT_TRUE(waitUntil([] { return !SubWindowBus::hasHandler("settingsAction"); }));
    EXPECT_FALSE(tokens_->isLoggedIn());
    // Asking for /im without a session ends on /login too, so it is not only the logout's own
    // navigation that leads there.
    EXPECT_EQ(goAndSee("/im"), "/login");

    signInByClicks();
    EXPECT_TRUE(reaches("/im"));
}

}  // namespace
}  // namespace app::login_testing
