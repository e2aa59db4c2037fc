/*
 * Tests the narrow conversation page, the wide layout with its panel, the list view and the create
 * menu against a fake remote. The fixture loads three conversations into the shared list state,
 * and the page and the panel show what that state holds. Tests type, click, press keys or call the
 * page directly, then compare the state with what is shown. Opening chats, dialogs and new screens
 * is passed in as callbacks, so a test can record what would have opened. Coroutines are run to
 * their end with await before results are checked.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "core/navigation/root_navigator.h"
#include "core/theme/app_theme.h"
#include "engine/router/router.h"
#include "features/im/pages/chat_triple_layout.h"
#include "features/im/pages/chat_triple_layout_selection.h"
#include "features/im/pages/create_menu.h"
#include "features/im/pages/im_page.h"
#include "features/im/widgets/conversation_list_model.h"
#include "features/im/widgets/conversation_list_panel.h"
#include "features/im/widgets/conversation_list_view.h"
#include "tests/support/await.h"
#include "tests/support/placeholder_texts.h"
#include "tests/support/tap_keys.h"
#include "tests/unit/im_state/im_state_fixture.h"

namespace app::testing {
namespace {

using testing_support::await;
using testing_support::waitUntil;

constexpr qint64 kBobChat = 1;
constexpr qint64 kTeam = 2;
constexpr qint64 kTeamwork = 3;

// Keeps the list order, so the comparisons below also check how the conversations are sorted.
QList<qint64> idsOf(const QList<ConversationModel>& list) {
    QList<qint64> ids;
    for (const ConversationModel& c : list) ids << c.id;
    return ids;
}

class ListScreensTest : public ImStateFixture {
protected:
    static void SetUpTestSuite() {
        ImStateFixture::SetUpTestSuite();
        testing_support::installPlaceholderTexts(QJsonObject{
            {"im.conversationDeleted", "<deleted>"},
            {"im.deleteFailedRetry", "<delete failed>"},
            {"im.groupChat", "<group chat>"},
        });
    }
    void SetUp() override {
        ImStateFixture::SetUp();
        // Several tests depend on this order and on Team being the one with unread messages.
        // "Team" and "teamwork" differ in the case of their first letter, which lets a search show
        // whether it respects case.
        remote_->conversations = {conversation(kBobChat, conversation_type::kDirect, "Bob", 0, 100),
                                  conversation(kTeam, conversation_type::kGroup, "Team", 3, 50),
                                  conversation(kTeamwork, conversation_type::kGroup, "teamwork", 0, 10)};
        // Waits for the load, so each test starts with the three conversations already in the
        // state.
        await(list().refresh());
    }
    // The pointer leads into the state's own list, so look the conversation up again after
    // anything that may change it. Null means it is no longer listed.
    const ConversationModel* listed(qint64 id) {
        for (const ConversationModel& c : listState().list) {
            if (c.id == id) return &c;
        }
        return nullptr;
    }
    // Wraps a fixed answer in a coroutine, the form in which the page expects replies from its
    // dialogs. The value is a parameter, so it is copied into the coroutine's frame.
    static QCoro::Task<bool> answer(bool value) { co_return value; }
};

TEST_F(ListScreensTest, NarrowSearchIsExactAndTrimmed) {
    const QList<ConversationModel> all = listState().list;
    struct Case {
        const char* query;
        QList<qint64> ids;
    };
    // Case counts here: "Team" does not find "teamwork", "team" does not find "Team", and "TEAM"
    // finds nothing. Part of a name is enough, as "ob" finds Bob.
    const Case cases[] = {
        {"", {kBobChat, kTeam, kTeamwork}},
        {"Team", {kTeam}},
        {"team", {kTeamwork}},
        {"TEAM", {}},
        {"ob", {kBobChat}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(ImPage::filter(all, QString::fromUtf8(c.query))), c.ids) << c.query;

    ImPage page(*container_);
    page.searchField()->setText(QStringLiteral("  Team  "));
    // The spaces are removed by the page when it reads the field; the static filter above is given
    // its text without any.
    EXPECT_EQ(page.query(), QStringLiteral("Team"));
    EXPECT_EQ(idsOf(page.filteredList()), QList<qint64>{kTeam});
    EXPECT_EQ(page.body(), ImPage::Body::list);
    // No match is the empty view, not an error, although conversations exist.
    page.searchField()->setText(QStringLiteral("nobody"));
    EXPECT_EQ(page.body(), ImPage::Body::empty);
    EXPECT_EQ(page.listView()->model()->rowCount(), 0);
}

TEST_F(ListScreensTest, WideSearchIgnoresCaseAndUsesTheDisplayName) {
    QList<ConversationModel> all = listState().list;
    // Added to the local copy and not to the state, so the panel further down still sees just the
    // three loaded conversations.
    ConversationModel unnamed = conversation(9, conversation_type::kGroup, "", 0);
    all << unnamed;
    struct Case {
        const char* query;
        QList<qint64> ids;
    };
    const Case cases[] = {
        {"team", {kTeam, kTeamwork}},
        {"TEAM", {kTeam, kTeamwork}},
        {"bob", {kBobChat}},
        {"群聊", {9}},  // the display name of a group without a name
        {"zzz", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(ConversationListPanel::filter(all, QString::fromUtf8(c.query))), c.ids)
            << c.query;

    ConversationListPanel panel(*container_);
    panel.searchField()->setText(QStringLiteral("  TEAM "));
    EXPECT_EQ(panel.query(), QStringLiteral("TEAM"));
    // Unlike the narrow page, which finds nothing for "TEAM", the panel returns both names, in
    // list order.
    EXPECT_EQ(idsOf(panel.filteredList()), (QList<qint64>{kTeam, kTeamwork}));
}

TEST_F(ListScreensTest, BodyFollowsTheListState) {
    // Start over with an empty list and a failing server.
    TearDown();
    // The qualified call skips this class's own SetUp, which would load the three conversations
    // again; the error view is expected while the list is empty.
    ImStateFixture::SetUp();
    remote_->failConversations = true;
    ImPage page(*container_);
    // Holding the reply keeps the refresh unfinished, so the loading view can be observed.
    remote_->holdConversations = true;
    // Not awaited on purpose: the reply is held until a later line, so waiting here would never
    // end.
    list().refresh();
    EXPECT_EQ(page.body(), ImPage::Body::loading);
    remote_->holdConversations = false;
    ASSERT_TRUE(waitUntil([&] { return !listState().isLoading; }));
    // The released request fails and there is nothing to fall back on, so the whole body turns
    // into the error view.
    EXPECT_EQ(page.body(), ImPage::Body::error);

    // The retry works; a failure with conversations held keeps the list.
    remote_->failConversations = false;
    remote_->conversations = {conversation(kTeam, conversation_type::kGroup, "Team", 0, 50)};
    await(list().refresh());
    EXPECT_EQ(page.body(), ImPage::Body::list);
    remote_->failConversations = true;
    await(list().refresh());
    EXPECT_EQ(page.body(), ImPage::Body::list);
}

TEST_F(ListScreensTest, TapClearsTheBadgeBeforeTheChatOpens) {
    ImPage page(*container_);
    // A list instead of a single number, so the final comparison also proves that the chat was
    // opened exactly once.
    QList<int> unreadWhenOpened;
    page.setNavigation({.openChat = [&](const ConversationModel& c) {
        // Reads the count from the state at the moment of opening, which catches a badge that
        // would be cleared only afterwards.
        unreadWhenOpened << listed(c.id)->unreadCount;
    }});
    page.resize(400, 600);
    page.show();
    // The screen refreshes once after it shows; let that finish first.
    QTest::qWait(20);
    // A refresh finishing later could replace the list in the middle of the tap and blur what is
    // being checked.
    ASSERT_TRUE(waitUntil([&] { return !listState().isLoading; }));
    const int row = page.listView()->conversationModel()->rowOf(kTeam);
    ASSERT_GE(row, 0);
    // The rectangle is in viewport coordinates, and item views receive their mouse events on the
    // viewport, so the click below is sent there and not to the view.
    const QRect rect = page.listView()->visualRect(page.listView()->model()->index(row, 0));
    QTest::mouseClick(page.listView()->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(unreadWhenOpened, QList<int>{0});
    EXPECT_EQ(listed(kTeam)->unreadCount, 0);
}

TEST_F(ListScreensTest, DeleteAsksThenReportsTheOutcome) {
    struct Case {
        const char* label;
        bool confirm;
        bool serverResult;
        bool removed;
        const char* snack;
    };
    // In the cancelled case the server would agree to the deletion, so the conversation staying
    // listed shows that the answer in the dialog decided it. Cancelling also leaves the message
    // empty.
    const Case cases[] = {
        {"confirmed", true, true, true, "<deleted>"},
        {"server refused", true, false, false, "<delete failed>"},
        {"cancelled", false, true, false, ""},
    };
    for (const Case& c : cases) {
        // An earlier case may have removed Team, so each one starts from a new fixture. The page
        // is declared inside the loop and is therefore gone before the next TearDown takes away
        // the container it uses.
        TearDown();
        SetUp();
        ImPage page(*container_);
        bool confirm = c.confirm;
        page.setNavigation({.confirmDelete = [confirm](QWidget*) { return answer(confirm); }});
        remote_->deleteForMeResult = c.serverResult;
        await(page.deleteConversation(*listed(kTeam)));
        EXPECT_EQ(listed(kTeam) == nullptr, c.removed) << c.label;
        EXPECT_EQ(page.lastSnackText(), QString::fromUtf8(c.snack)) << c.label;
    }
}

TEST_F(ListScreensTest, CreateFlowOpensTheNewGroupOnlyFromTheFloatingButton) {
    ImPage page(*container_);
    ConversationModel created = conversation(42, conversation_type::kGroup, "New group", 0);
    int screens = 0;
    QList<qint64> opened;
    // The coroutine's captures live in the lambda object and not in the coroutine's frame, so the
    // stored callback has to stay alive until the flow has finished.
    page.setNavigation({
        .openChat = [&](const ConversationModel& c) { opened << c.id; },
        .createConversation = [&]() -> QCoro::Task<std::optional<ConversationModel>> {
            ++screens;
            co_return created;
        },
        .createMenu = [](QWidget*) { return answer(true); },
    });

    // By way of the menu the new conversation is created, but no chat opens.
    await(page.showCreateMenu());
    EXPECT_EQ(screens, 1);
    EXPECT_TRUE(opened.isEmpty());

    // The direct flow runs the creation screen a second time and then opens the result.
    await(page.runCreateFlow());
    EXPECT_EQ(screens, 2);
    EXPECT_EQ(opened, QList<qint64>{42});
    ASSERT_NE(listed(42), nullptr);
    // The new group has to stand at the top of the list, ahead of the three loaded conversations.
    EXPECT_EQ(listState().list.first().id, 42);
}

TEST_F(ListScreensTest, ClosingTheNewConversationScreenDoesNothing) {
    ImPage page(*container_);
    QList<qint64> opened;
    page.setNavigation({
        .openChat = [&](const ConversationModel& c) { opened << c.id; },
        .createConversation = []() -> QCoro::Task<std::optional<ConversationModel>> {
            // An empty result stands for a creation screen that was closed without making a group.
            co_return std::nullopt;
        },
        .createMenu = [](QWidget*) { return answer(false); },
    });
    const qsizetype before = listState().list.size();
    // Covers both ways out: the screen closed without a result, and the menu dismissed before that
    // screen is reached. Neither may open a chat or change the length of the list.
    await(page.runCreateFlow());
    await(page.showCreateMenu());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(listState().list.size(), before);
}

// The create menu lies on the window, so it outlives a wide layout that goes while it is open
// (the window narrowed, the session ended): the choice made afterwards touches nothing of that
// layout and opens nothing.
TEST_F(ListScreensTest, ACreateMenuLeftByItsLayoutChangesNothing) {
    QWidget window;
    // A real router with a single page. Its navigator key is the app's root key, so a page pushed
    // through the root navigator would show up here as a different current page.
    engine::Router router(engine::RouterConfig{
        .routes = {engine::RouteEntry(engine::Route{
            .path = "/", .builder = [](const engine::RouteState&) { return new QWidget; }})},
        .navigatorKey = &rootNavigatorKey});
    auto* column = new QVBoxLayout(&window);
    column->addWidget(router.widget());
    auto* layout = new ChatTripleLayout(*container_, &window);
    column->addWidget(layout);
    window.resize(1200, 720);
    window.show();
    QWidget* first = router.currentPage();
    ASSERT_NE(first, nullptr);

    // Sends the panel's request signal directly; the event loop then gets the chance to bring up
    // the menu.
    emit layout->panel()->createRequested();
    QCoreApplication::processEvents();
    // Searched from the window, because the menu has to belong to it and not to the layout;
    // otherwise deleting the layout would take the menu along.
    auto* menu = window.findChild<CreateMenu*>();
    ASSERT_NE(menu, nullptr);
    // The order matters: the layout is destroyed while its menu is still open, and the choice
    // comes afterwards, when whatever was waiting for it has lost its layout.
    delete layout;
    emit menu->createGroupChosen();
    QCoreApplication::processEvents();
    EXPECT_EQ(router.currentPage(), first) << "a page was opened for a layout that is gone";
}

// Under the app's theme, whose plain buttons are raised and blue: the menu's option is a row of
// the white card, marked only while it has the keyboard, and its blue icon stays visible.
TEST_F(ListScreensTest, CreateMenuOptionIsARowOfItsCard) {
    // Applies to the whole application, which is why the style sheet is cleared again at the end
    // of the test.
    AppTheme::apply(*qApp);
    CreateMenu menu;
    menu.resize(CreateMenu::kWidth, menu.sizeHint().height());
    menu.show();
    menu.activateWindow();
    // A widget has keyboard focus only in an active window, so the focused look cannot be checked
    // before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&menu));
    auto* option = menu.findChild<QPushButton*>(QStringLiteral("createGroupOption"));
    ASSERT_NE(option, nullptr);
    // Six pixels in from the right edge at half height, a spot meant to show the row's background
    // rather than its icon or text.
    const QPoint at = option->geometry().topRight() + QPoint(-6, option->height() / 2);
    const auto seen = [&] {
        QCoreApplication::processEvents();
        const QImage shot = menu.grab().toImage();
        // The grabbed image is in device pixels while the point is in logical ones. At a ratio of
        // 2 the point 10, 5 has to be read at 20, 10.
        return shot.pixelColor(at * shot.devicePixelRatio());
    };
    // Showing the menu may already have given the option the focus, so it is removed to see the
    // plain state first.
    option->clearFocus();
    EXPECT_EQ(seen(), QColor::fromRgba(AppTheme::kCard)) << seen().name().toStdString();
    option->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(seen(), QColor(0xF2F3F5)) << seen().name().toStdString();
    qApp->setStyleSheet(QString());
}

TEST_F(ListScreensTest, WideLayoutSelectsAndSwitchesOneChatInPlace) {
    ChatTripleLayout layout(*container_);
    int created = 0;
    QList<qint64> shown;
    auto* fakeChat = new QWidget;
    // The host offers two ways to show a conversation, building a chat or reusing the present one.
    // Both write to the same list, so that list gives the full sequence while the counter tells
    // how many chats were built.
    layout.setChatHost({
        .create = [&](const ConversationModel& c) -> QWidget* {
            ++created;
            shown << c.id;
            return fakeChat;
        },
        .switchTo = [&](QWidget*, const ConversationModel& c) { shown << c.id; },
    });
    EXPECT_TRUE(layout.showsEmptyState());

    layout.select(*listed(kTeam));
    EXPECT_FALSE(layout.showsEmptyState());
    // Choosing a conversation has to reach several places at once: its unread count is cleared,
    // the shared selection holds it, and the panel marks its row.
    EXPECT_EQ(listed(kTeam)->unreadCount, 0);
    EXPECT_EQ(container_->readState(selectedConvProvider)->id, kTeam);
    EXPECT_EQ(layout.panel()->selectedId(), kTeam);

    layout.select(*listed(kBobChat));
    // Still one after the second choice: the existing chat was switched to Bob instead of a new
    // one being built.
    EXPECT_EQ(created, 1);
    EXPECT_EQ(shown, (QList<qint64>{kTeam, kBobChat}));
    EXPECT_EQ(layout.chat(), fakeChat);

    // The chat went away (for example deleted): the empty state again, with no row marked.
    container_->read(selectedConvProvider).clear();
    // The layout reacts to the shared selection being cleared, without a call of its own. In the
    // panel, id 0 means that no row is marked.
    EXPECT_TRUE(layout.showsEmptyState());
    EXPECT_EQ(layout.panel()->selectedId(), 0);
}

// Down and Up move the current row, Enter or Space opens it, in both row styles; a change of the
// list that moves the current conversation keeps the keyboard on it.
TEST_F(ListScreensTest, TheKeyboardMovesThroughTheRowsAndOpensTheCurrentOne) {
    for (auto style :
         {ConversationListView::RowStyle::narrow, ConversationListView::RowStyle::wide}) {
        // Runs the whole sequence for each opening key in both styles; the trace names the
        // combination when a check fails.
        for (const auto& k : testing_support::kTapKeys) {
            SCOPED_TRACE(std::string(style == ConversationListView::RowStyle::narrow ? "narrow, "
                                                                                     : "wide, ") +
                         k.name);
            // A copy, because the rows are rearranged further down and the shared state has to
            // stay as it is for the next round.
            QList<ConversationModel> list = listState().list;
            ASSERT_EQ(idsOf(list), (QList<qint64>{kBobChat, kTeam, kTeamwork}));
            ConversationListView view(style);
            view.resize(360, 400);
            view.setConversations(list);
            view.show();
            QList<qint64> opened;
            QObject::connect(&view, &ConversationListView::conversationTapped, &view,
                             [&](const ConversationModel& c) { opened << c.id; });
            QTest::keyClick(&view, Qt::Key_Down);  // the first row
            QTest::keyClick(&view, Qt::Key_Down);
            QTest::keyClick(&view, Qt::Key_Down);
            // Three presses of Down went through rows 0 and 1 to row 2, and Up goes back to row 1,
            // which is Team.
            QTest::keyClick(&view, Qt::Key_Up);
            QTest::keyClick(&view, k.key, k.modifiers);
            EXPECT_EQ(opened, QList<qint64>{kTeam});

            // A new message moves the team to the bottom: the keyboard goes with it.
            list.move(1, 2);
            view.setConversations(list);
            // Team moved from row 1 to row 2 and the current row went with it. A view that
            // remembered just the row number would now be on teamwork.
            EXPECT_EQ(view.currentIndex().row(), 2);
            QTest::keyClick(&view, k.key, k.modifiers);
            EXPECT_EQ(opened, (QList<qint64>{kTeam, kTeam}));
        }
    }
}

// A click chooses the row for the keyboard too: Enter then opens the clicked conversation, not
// the one the keyboard was on before, and Down goes on from it.
TEST_F(ListScreensTest, AClickedRowIsTheKeyboardsRow) {
    ConversationListView view(ConversationListView::RowStyle::wide);
    view.resize(360, 400);
    view.setConversations(listState().list);
    view.show();
    QList<qint64> opened;
    QObject::connect(&view, &ConversationListView::conversationTapped, &view,
                     [&](const ConversationModel& c) { opened << c.id; });
    // Puts the keyboard on a row other than the one clicked later, so that a click leaving the
    // current row alone would be noticed.
    QTest::keyClick(&view, Qt::Key_Down);  // the keyboard on the first row
    ASSERT_EQ(view.currentIndex().row(), 0);
    const QRect third = view.visualRect(view.model()->index(2, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, third.center());
    EXPECT_EQ(opened, QList<qint64>{kTeamwork});
    // The click did two things: it opened the third conversation and moved the current row from 0
    // to 2.
    EXPECT_EQ(view.currentIndex().row(), 2);
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(opened, (QList<qint64>{kTeamwork, kTeamwork}));
    // From row 2, Up leads to row 1, which is Team; had the keyboard stayed on row 0, Team could
    // not have been reached this way.
    QTest::keyClick(&view, Qt::Key_Up);
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(opened.last(), kTeam);
}

TEST_F(ListScreensTest, ListIsVirtualised) {
    QList<ConversationModel> many;
    for (int i = 1; i <= 1000; ++i)
        many << conversation(i, conversation_type::kGroup, QStringLiteral("Group %1").arg(i), i % 5, i);
    ConversationListView view(ConversationListView::RowStyle::narrow);
    view.resize(360, 640);
    // Counted before any rows exist. The number must be the same with 1000 conversations, which
    // shows that rows are painted and do not get widgets of their own.
    const qsizetype widgetsBefore = view.findChildren<QWidget*>().size();
    view.setConversations(many);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.model()->rowCount(), 1000);
    EXPECT_EQ(view.findChildren<QWidget*>().size(), widgetsBefore);
    // Changing counts keeps the rows (no reset to the top).
    view.verticalScrollBar()->setValue(500);
    // Index 10 is Group 11 with 11 % 5 = 1 unread message, so setting it to 0 is a real change
    // that the view has to take in.
    many[10].unreadCount = 0;
    view.setConversations(many);
    // A model reset would have thrown the scroll position back to the top, so an unchanged value
    // shows that the rows were updated in place.
    EXPECT_EQ(view.verticalScrollBar()->value(), 500);
}

}  // namespace
}  // namespace app::testing
