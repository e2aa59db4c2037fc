/*
 * Drives a chat page against the test server: key presses, clicks and emitted view signals go in,
 * and the checks read the chat's state, the server's store and the page's snack text. Tests
 * prepare conversations on the server, show one with open(), then act and poll with waitUntil,
 * because sends, pushes and reconnects finish asynchronously. Where something must not happen
 * there is no event to wait for, so such checks mostly follow settle(). The read marks alice sends
 * are collected for the whole test, and a check can start counting at a remembered position.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QFile>
#include <QJsonObject>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <vector>

#include "core/i18n/i18n.h"
#include "core/utils/received_file_opener.h"
#include "core/utils/safe_file_name.h"
#include "features/im/pages/action_menu.h"
#include "features/im/pages/chat_page.h"
#include "features/im/widgets/chat_composer.h"
#include "features/im/widgets/bubble_file_opener.h"
#include "features/im/widgets/chat_history_dialog.h"
#include "features/im/widgets/mention_member_tile.h"
#include "features/im/widgets/mention_popup.h"
#include "features/im/widgets/message_list_view.h"
#include "tests/integration/im_state/im_state_server_fixture.h"
#include "tests/support/await.h"

namespace app::testing {
namespace {

using testing_support::await;
using testing_support::waitUntil;
using namespace std::chrono_literals;

// Adds a window with one chat page to the server-backed state fixture. The page is a child of the
// window but is deleted explicitly, because it has to go before the state it was built on.
class ChatScreenFlow : public ImStateServerFixture {
protected:
    void SetUp() override {
        ImStateServerFixture::SetUp();
        QObject::connect(&server_, &testserver::TestServer::wsFrameReceived,
                         [this](qint64 user, const QString& event, const QJsonObject& data) {
                             // Frames from every user pass through this signal, so the sender is
                             // checked as well as the event name.
                             if (user == alice_ && event == QStringLiteral("message.read"))
                                 readMarks_.append(data);
                         });
    }
    // The newest message alice marked read in |conversation|, 0 when none.
    qint64 readMarkOf(qint64 conversation, qsizetype from = 0) const {
        // |from| is an index into readMarks_, not a message id. With marks for ids 5, 9 and 7 in
        // this conversation the result is 9, and with |from| = 3 it is 0, since those three
        // entries are skipped.
        qint64 newest = 0;
        for (qsizetype i = from; i < readMarks_.size(); ++i) {
            if (readMarks_[i].value("conversation_id").toInteger() == conversation)
                newest = std::max(newest, readMarks_[i].value("last_read_msg_id").toInteger());
        }
        return newest;
    }
    // Type 1 is used for the direct chat and 2 for groups. page_ is overwritten, so a test that
    // opens a second chat must delete the first page before calling this. A failed ASSERT in here
    // leaves only this helper, not the calling test.
    void open(qint64 id, int type, const QString& name) {
        window_.resize(760, 640);
        page_ = new ChatPage(*container_, {.id = id, .type = type, .name = name, .memberCount = 3},
                             true, &window_);
        page_->setGeometry(0, 0, 760, 640);
        window_.show();
        // A finished load in the state does not mean that the view has laid out its rows, hence
        // the extra settling before the test goes on.
        ASSERT_TRUE(waitUntil([&] { return !chat(id).state().isLoading; }));
        settle(3);
    }
    void TearDown() override {
        // Runs before the base tears down, because the page holds a reference to the container.
        // Deleting it also takes it out of window_'s children, so the window does not delete it a
        // second time.
        delete page_;
        ImStateServerFixture::TearDown();
    }
    // Goes through the composer's key handling instead of calling sendText() on the chat. It
    // returns without waiting for the send, so callers poll the server or the state afterwards.
    void typeAndEnter(const QString& text) {
        page_->composer()->input()->setFocus();
        QTest::keyClicks(page_->composer()->input(), text);
        QTest::keyClick(page_->composer()->input(), Qt::Key_Return);
    }
    // Callers check for null, as nothing may have arrived yet, and ask again on each poll instead
    // of keeping the pointer.
    const testserver::Message* lastOnServer(qint64 conversation) {
        return server_.store().lastMessage(conversation);
    }
    // Opens the message's context menu and clicks the entry of |value|.
    bool chooseFromMenu(qint64 messageId, const QString& value) {
        // The signal is emitted directly, so the message need not be under the pointer. The menu
        // is looked up right after the emit, without a wait, and so has to be created
        // synchronously.
        emit page_->messageList()->contextMenuRequested(messageId, window_.mapToGlobal(QPoint(100, 100)));
        auto* menu = page_->findChild<ActionMenu*>(QStringLiteral("messageMenu"));
        if (!menu) return false;
        auto* entry = menu->findChild<QPushButton*>(QStringLiteral("entry_") + value);
        // A missing entry is a normal result, not a test failure: the recall test relies on false
        // to show that an action is not offered.
        if (!entry) return false;
        QTest::mouseClick(entry, Qt::LeftButton);
        return true;
    }

    QWidget window_;
    ChatPage* page_ = nullptr;
    // Grows for the whole test and is never cleared; a check on new marks remembers the size first
    // and passes it to readMarkOf().
    QList<QJsonObject> readMarks_;
};

TEST_F(ChatScreenFlow, EnterSendsAndTheEchoReplacesThePendingMessage) {
    open(direct_, 1, "Bob");
    typeAndEnter(QStringLiteral("hello bob"));
    ASSERT_TRUE(waitUntil([&] {
        const auto* m = lastOnServer(direct_);
        return m && m->content == QStringLiteral("hello bob");
    }));
    // The server having the text does not prove that the client has heard back. A message not yet
    // confirmed has a negative local id, so a positive id without the pending flag shows that the
    // server's version has taken its place.
    ASSERT_TRUE(waitUntil([&] {
        const auto& msgs = chat(direct_).state().messages;
        return !msgs.isEmpty() && msgs.last().id > 0 && !msgs.last().isPending;
    }));
    EXPECT_TRUE(page_->composer()->input()->toPlainText().isEmpty());
}

TEST_F(ChatScreenFlow, AMemberRemovedFromTheOpenGroupIsToldAndSendsNothing) {
    const qint64 crew =
        server_.store().addConversation(2, QStringLiteral("Crew"), bob_, {bob_, alice_, carol_}).id;
    // The group was put straight into the server's store, so the client's list is refreshed before
    // the chat is opened.
    await(list().refresh());
    open(crew, 2, "Crew");
    QPlainTextEdit* input = page_->composer()->input();
    // Sending once while still a member proves that the composer worked, so its later disabling
    // can be put down to the removal.
    typeAndEnter(QStringLiteral("still here"));
    ASSERT_TRUE(waitUntil([&] {
        const auto* m = lastOnServer(crew);
        return m && m->content == QStringLiteral("still here");
    }));
    // Counting starts after "still here" has reached the server, so that send is not included and
    // the expected total is 0.
    int sends = 0;
    QObject::connect(&server_, &testserver::TestServer::wsFrameReceived,
                     [&](qint64 user, const QString& event, const QJsonObject&) {
                         if (user == alice_ && event == QStringLiteral("message.send")) ++sends;
                     });

    // The server tells only the members who remain; alice's list learns it at the refresh
    // that her next reconnect brings.
    ASSERT_TRUE(server_.removeMember(crew, alice_));
    server_.closeWsConnections();
    // Allows five seconds, because the client has to reconnect and then refresh its list before
    // the page can react.
    ASSERT_TRUE(waitUntil([&] { return !input->isEnabled(); }, 5000ms));
    EXPECT_EQ(input->placeholderText(), app::tr(QStringLiteral("im.removedFromGroup")));
    EXPECT_TRUE(chat(crew).state().removed);
    for (const char* name : {"sendButton", "fileButton", "screenshotButton"}) {
        const auto* button = page_->composer()->findChild<QAbstractButton*>(QLatin1String(name));
        // Without this check a renamed button would crash the test at the next line instead of
        // failing with its name.
        ASSERT_NE(button, nullptr) << name;
        EXPECT_FALSE(button->isEnabled()) << name;
    }

    const qsizetype held = chat(crew).state().messages.size();
    // Calls the chat directly, past the disabled input, to show that the chat itself refuses to
    // send and not just the widget.
    chat(crew).sendText(QStringLiteral("after removal"));
    settle(3);
    EXPECT_EQ(sends, 0);
    EXPECT_EQ(chat(crew).state().messages.size(), held);  // no pending twin that fails in 30 s
}

// Ways out of a group that are no removal: the chat never says the user was removed.
TEST_F(ChatScreenFlow, AGroupDeletedFromTheListOrDissolvedIsNoRemoval) {
    // Each entry pairs a label for the failure trace with the action that makes the group go away;
    // the action gets the id of a group created for that round.
    const std::vector<std::pair<const char*, std::function<void(qint64)>>> ways{
        // The list's own menu; in the wide layout the chat stays on screen.
        {"delete for me from the list", [&](qint64 id) { ASSERT_TRUE(await(list().deleteForMe(id))); }},
        {"dissolved by the owner",
         [&](qint64 id) {
             server_.pushEvent(alice_, QStringLiteral("notify.conversation_updated"),
                               QJsonObject{{"conversation_id", id}, {"action", "dissolved"}});
         }},
    };
    for (const auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        const qint64 crew = server_.store()
                                .addConversation(2, QStringLiteral("Crew"), bob_,
                                                 {bob_, alice_, carol_})
                                .id;
        await(list().refresh());
        // In the first round page_ is null and this does nothing. In the second it removes the
        // first group's page, whose pointer open() would otherwise overwrite.
        delete page_;
        open(crew, 2, "Crew");
        leave(crew);
        // Both ways end with the group gone from the list. Only after that, and some settling,
        // does an unset removed flag mean anything, since earlier the page could not have reacted
        // yet.
        ASSERT_TRUE(waitUntil([&] {
            const auto& l = list().state().list;
            return std::none_of(l.cbegin(), l.cend(),
                                [&](const ConversationModel& c) { return c.id == crew; });
        }));
        settle(3);
        EXPECT_FALSE(chat(crew).state().removed);
        EXPECT_NE(page_->composer()->input()->placeholderText(),
                  app::tr(QStringLiteral("im.removedFromGroup")));
    }
}

TEST_F(ChatScreenFlow, TappingTheFailedMarkResendsOnceTheSocketIsBack) {
    open(direct_, 1, "Bob");
    // Closed before typing, so that the message cannot go out and ends up marked as failed.
    ws_->close();
    typeAndEnter(QStringLiteral("are you there"));
    ASSERT_TRUE(waitUntil([&] {
        const auto& msgs = chat(direct_).state().messages;
        return !msgs.isEmpty() && msgs.last().sendFailed;
    }));
    // The message never got a server id, so its negative local id is the handle for finding its
    // row and the retry mark in it.
    const qint64 local = chat(direct_).state().messages.last().id;
    ASSERT_LT(local, 0);

    await(ws_->connect());
    MessageListView* list = page_->messageList();
    // Both values are optionals that are dereferenced below, and the retry area may still be empty
    // after the state says failed. All three are therefore awaited together.
    ASSERT_TRUE(waitUntil([&] {
        const auto layout = list->builtLayout(local);
        return layout && !layout->retry.isEmpty() && list->messageRect(local).has_value();
    }));
    // The retry area is relative to its message's rectangle, so the two are added to get a
    // viewport position. A row starting at (0, 400) with the mark centred on (20, 30) is tapped at
    // (20, 430).
    const QPoint tap = list->messageRect(local)->topLeft() + list->builtLayout(local)->retry.center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, tap);

    ASSERT_TRUE(waitUntil([&] {
        const auto* m = lastOnServer(direct_);
        return m && m->content == QStringLiteral("are you there");
    }));
    ASSERT_TRUE(waitUntil([&] {
        const auto& msgs = chat(direct_).state().messages;
        return msgs.last().id > 0 && !msgs.last().sendFailed && !msgs.last().isPending;
    }));
    // Exactly one message on the server: the retry delivered the failed text and left no duplicate
    // beside it.
    EXPECT_EQ(server_.store().messages(direct_).size(), 1);
}

TEST_F(ChatScreenFlow, ReplyFromTheContextMenuQuotesTheMessage) {
    // Posted before the chat opens, so the message is already there with the first load when its
    // menu is requested.
    const qint64 quoted = server_.postMessage(direct_, bob_, QStringLiteral("lunch?")).id;
    open(direct_, 1, "Bob");
    ASSERT_TRUE(chooseFromMenu(quoted, QStringLiteral("quote")));
    EXPECT_EQ(chat(direct_).state().replyToId, quoted);
    typeAndEnter(QStringLiteral("yes"));
    ASSERT_TRUE(waitUntil([&] {
        const auto* m = lastOnServer(direct_);
        return m && m->content == QStringLiteral("yes");
    }));
    EXPECT_EQ(lastOnServer(direct_)->replyToId, quoted);
    // The reply target is cleared by sending; if it stayed, the next message would quote the same
    // one again.
    EXPECT_FALSE(chat(direct_).state().replyToId.has_value());
}

TEST_F(ChatScreenFlow, MentionPickedWithTheMouseGoesOutWithTheText) {
    open(team_, 2, "Team");
    page_->composer()->input()->setFocus();
    QTest::keyClicks(page_->composer()->input(), QStringLiteral("hi @bo"));
    ASSERT_TRUE(waitUntil([&] { return page_->composer()->isMentionOpen(); }));
    const auto tiles = page_->composer()->mentionPopup()->findChildren<MentionMemberTile*>();
    // The typed "bo" narrows the members to Bob alone, so the first tile is certain to be his.
    ASSERT_EQ(tiles.size(), 1);
    QTest::mouseClick(tiles.first(), Qt::LeftButton);
    // Picking replaces the typed "@bo" with the full name and a trailing space. The server is
    // expected to get "hi @Bob", without that space.
    EXPECT_EQ(page_->composer()->input()->toPlainText(), QStringLiteral("hi @Bob "));
    QTest::keyClick(page_->composer()->input(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        const auto* m = lastOnServer(team_);
        return m && m->content == QStringLiteral("hi @Bob");
    }));
    // The mentioned user travels as an id beside the text, so the text alone would not show that
    // Bob is notified.
    EXPECT_EQ(lastOnServer(team_)->atUsers, QList<qint64>{bob_});
}

// Typing on after a picked mention keeps the text and opens no picker; a mention whose text was
// deleted before sending notifies nobody.
TEST_F(ChatScreenFlow, TextAfterAMentionStaysAndADeletedMentionNotifiesNobody) {
    open(team_, 2, "Team");
    QPlainTextEdit* input = page_->composer()->input();
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("@bo"));
    ASSERT_TRUE(waitUntil([&] { return page_->composer()->isMentionOpen(); }));
    const auto tiles = page_->composer()->mentionPopup()->findChildren<MentionMemberTile*>();
    ASSERT_EQ(tiles.size(), 1);
    QTest::mouseClick(tiles.first(), Qt::LeftButton);
    // No leading space is typed, because the pick has already put one after the name: "@Bob " and
    // "see you" give "@Bob see you".
    QTest::keyClicks(input, QStringLiteral("see you"));
    settle(3);
    EXPECT_FALSE(page_->composer()->isMentionOpen());
    EXPECT_EQ(input->toPlainText(), QStringLiteral("@Bob see you"));

    // The mention goes: the caret to the start, then the five characters of "@Bob ".
    QTest::keyClick(input, Qt::Key_Home);
    for (int i = 0; i < 5; ++i) QTest::keyClick(input, Qt::Key_Delete);
    ASSERT_EQ(input->toPlainText(), QStringLiteral("see you"));
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        const auto* m = lastOnServer(team_);
        return m && m->content == QStringLiteral("see you");
    }));
    EXPECT_TRUE(lastOnServer(team_)->atUsers.isEmpty());
}

TEST_F(ChatScreenFlow, RecallFromTheMenuRecallsOnTheServer) {
    open(direct_, 1, "Bob");
    typeAndEnter(QStringLiteral("oops"));
    qint64 id = 0;
    // The menu action needs the server's id, so the wait goes on while the newest message still
    // has its negative local id, and the id is captured once it is final.
    ASSERT_TRUE(waitUntil([&] {
        const auto& msgs = chat(direct_).state().messages;
        if (msgs.isEmpty() || msgs.last().id < 0) return false;
        id = msgs.last().id;
        return true;
    }));
    ASSERT_TRUE(chooseFromMenu(id, QStringLiteral("revoke")));
    ASSERT_TRUE(waitUntil([&] { return server_.store().message(id)->isRevoked(); }));
    ASSERT_TRUE(waitUntil(
        [&] { return page_->lastSnackText() == app::tr(QStringLiteral("im.recalled")); }));
    // Someone else's message offers no recall.
    const qint64 bobs = server_.postMessage(direct_, bob_, QStringLiteral("mine")).id;
    // The message must have reached the client first, otherwise the missing entry would prove
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return chat(direct_).state().messages.contains(bobs); }));
    EXPECT_FALSE(chooseFromMenu(bobs, QStringLiteral("revoke")));
}

TEST_F(ChatScreenFlow, PagingOlderHistoryReachesTheFirstMessageAndKeepsTheView) {
    for (int i = 0; i < 230; ++i)
        server_.postMessage(direct_, bob_, QStringLiteral("line %1").arg(i));
    open(direct_, 1, "Bob");
    // A position below the top shows that the view has made its initial scroll to the end. Jumping
    // to 0 before that would not test paging from a settled view.
    ASSERT_TRUE(waitUntil([&] { return page_->messageList()->scrollOffset() > 0; }));
    // Each round loads one more page by going to the top. The limit of ten rounds ends the loop if
    // hasMore never turns false, and the checks after it then fail.
    for (int guard = 0; guard < 10 && chat(direct_).state().hasMore; ++guard) {
        const qsizetype before = chat(direct_).state().messages.size();
        page_->messageList()->jumpTo(0);
        // A load may bring messages or only reveal that there are none left. Either ends the wait,
        // and the scroll check below runs only if the list grew.
        ASSERT_TRUE(waitUntil([&] {
            return chat(direct_).state().messages.size() > before || !chat(direct_).state().hasMore;
        }));
        settle(3);
        // The message that was at the top is still in view, so the list is no longer at the top.
        if (chat(direct_).state().messages.size() > before)
            EXPECT_GT(page_->messageList()->scrollOffset(), ChatPage::kLoadMoreThreshold);
    }
    EXPECT_EQ(chat(direct_).state().messages.size(), 230);
    EXPECT_FALSE(chat(direct_).state().hasMore);
}

// Messages that arrive live or with a reconnect are marked read only while the chat is on screen;
// out of sight its conversation is no longer the open one, and coming back marks them read.
TEST_F(ChatScreenFlow, OnlyAChatOnScreenMarksWhatArrivesRead) {
    enum class Away { none, pageHidden, minimised, trayHidden };
    // Four visibility states, each with live messages and with a reconnect. All rounds share one
    // open chat, so every round has to put the window back as it found it.
    const struct {
        const char* label;
        Away away;
        bool reconnect;
    } cases[] = {
        {"on screen, live", Away::none, false},
        {"on screen, after a reconnect", Away::none, true},
        {"chat hidden (closed or another section), live", Away::pageHidden, false},
        {"chat hidden, after a reconnect", Away::pageHidden, true},
        {"window minimised, live", Away::minimised, false},
        {"window minimised, after a reconnect", Away::minimised, true},
        {"window hidden to the tray, live", Away::trayHidden, false},
        {"window hidden to the tray, after a reconnect", Away::trayHidden, true},
    };
    server_.postMessage(direct_, bob_, QStringLiteral("hi"));
    open(direct_, 1, "Bob");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // What the root view's state does for the window (tested with it) is done here by hand.
        switch (c.away) {
        case Away::none:
            break;
        case Away::pageHidden:
            page_->hide();
            break;
        case Away::minimised:
            // The flag is set before the window changes, so anything reacting to that change
            // already finds the app in the background. The way back keeps the same order.
            notifications_.inBackground = true;
            window_.showMinimized();
            break;
        case Away::trayHidden:
            notifications_.inBackground = true;
            window_.hide();
            break;
        }
        settle(3);
        const bool onScreen = c.away == Away::none;
        if (c.away == Away::pageHidden || c.away == Away::trayHidden)
            EXPECT_NE(notifications_.currentConversationId, std::optional<qint64>(direct_));
        // Marks from earlier rounds stay in the list. With 3 held at this point, only those from
        // index 3 on count for this round.
        const qsizetype marksBefore = readMarks_.size();

        qint64 newest = 0;
        if (c.reconnect) {
            // The client cannot learn of these messages from a push, only by catching up after the
            // reconnect. Silence is lifted before the connections are closed, so that the new
            // connection gets its events.
            server_.setWsSilent(true);  // these pushes are lost
            server_.postMessage(direct_, bob_, QStringLiteral("while away 1"));
            newest = server_.postMessage(direct_, bob_, QStringLiteral("while away 2")).id;
            server_.setWsSilent(false);
            server_.closeWsConnections();
            ASSERT_TRUE(waitUntil([&] { return server_.wsConnectionCount(alice_) == 1; }));
        } else {
            server_.postMessage(direct_, bob_, QStringLiteral("while away 1"));
            // The id of the second message is kept: a read mark names the last message read, so a
            // mark with this id covers the first one too.
            newest = server_.postMessage(direct_, bob_, QStringLiteral("while away 2")).id;
        }
        if (onScreen) {
            EXPECT_TRUE(waitUntil([&] { return readMarkOf(direct_, marksBefore) == newest; }));
            continue;
        }
        // Nothing signals that a mark was not sent, so more time is given here than elsewhere
        // before checking that there is none.
        settle(10);
        EXPECT_EQ(readMarkOf(direct_, marksBefore), 0);

        switch (c.away) {
        case Away::none:
            break;
        case Away::pageHidden:
            page_->show();
            break;
        case Away::minimised:
            notifications_.inBackground = false;
            window_.showNormal();
            break;
        case Away::trayHidden:
            notifications_.inBackground = false;
            window_.show();
            break;
        }
        // The same starting index as above is used, so the mark found can only have been sent
        // after the chat came back.
        EXPECT_TRUE(waitUntil([&] { return readMarkOf(direct_, marksBefore) == newest; }));
        EXPECT_TRUE(chat(direct_).state().messages.contains(newest));
        EXPECT_EQ(notifications_.currentConversationId, std::optional<qint64>(direct_));
    }
}

// Switching from a chat scrolled down to a group not read yet: the shorter list scrolls to its top,
// which starts the group's first page load while the page is still showing the group's state.
TEST_F(ChatScreenFlow, SwitchingFromAScrolledChatToANewGroupShowsTheGroup) {
    // The direct chat needs enough messages to scroll past the load threshold, and the group
    // fewer, so that the switch moves from a long list to a shorter one.
    for (int i = 0; i < 60; ++i)
        server_.postMessage(direct_, bob_, QStringLiteral("direct %1").arg(i));
    for (int i = 0; i < 30; ++i)
        server_.postMessage(team_, carol_, QStringLiteral("team %1").arg(i));
    open(direct_, 1, "Bob");
    ASSERT_TRUE(waitUntil(
        [&] { return page_->messageList()->scrollOffset() > ChatPage::kLoadMoreThreshold; }));

    // The same page is reused and not opened anew, so the scroll position of the direct chat is
    // still in place when the group arrives.
    page_->setConversation({.id = team_, .type = 2, .name = "Team", .memberCount = 3});
    ASSERT_TRUE(waitUntil([&] {
        const ChatState& s = chat(team_).state();
        // Exactly 30 messages with no load running: the group is complete, and a page load set off
        // by the switch has not added anything twice.
        return !s.isLoading && !s.isLoadingMore && s.messages.size() == 30;
    }));
    settle(3);
    const qint64 newest = chat(team_).state().messages.last().id;
    // The state alone could be right while the view still shows the other chat; a built row for
    // the group's newest message shows that the view has followed.
    EXPECT_TRUE(waitUntil([&] { return page_->messageList()->isMessageBuilt(newest); }));
}

TEST_F(ChatScreenFlow, HistoryDialogJumpsToABuiltRowOrFallsBackToTheEnd) {
    for (int i = 0; i < 40; ++i)
        server_.postMessage(direct_, bob_, QStringLiteral("note %1").arg(i));
    open(direct_, 1, "Bob");
    const auto& msgs = chat(direct_).state().messages;
    const qint64 newest = msgs.last().id;
    // Opening scrolls to the end a frame later: the newest row is then built.
    ASSERT_TRUE(waitUntil([&] { return page_->messageList()->isMessageBuilt(newest); },
                          std::chrono::milliseconds(3000)));
    page_->showChatHistory();
    auto* dialog = window_.findChild<ChatHistoryDialog*>();
    ASSERT_TRUE(dialog);
    // The notes run from 0 to 39, so the full number is needed for a single hit: "note 3" would
    // match note 3 and notes 30 to 39, eleven in all.
    QTest::keyClicks(dialog->searchField(), QStringLiteral("note 39"));
    ASSERT_EQ(dialog->listedIds(), QList<qint64>{newest});
    const std::optional<QRect> row = dialog->messageRect(newest);
    ASSERT_TRUE(row);
    QTest::mouseClick(dialog->listView()->viewport(), Qt::LeftButton, {}, row->center());
    // The row was already built, so the jump goes straight to it and the fallback notice must not
    // appear.
    EXPECT_TRUE(page_->messageList()->isMessageBuilt(newest));
    EXPECT_NE(page_->lastSnackText(), app::tr(QStringLiteral("im.chatHistoryJumped")));

    // A row whose bubble is far above the built part: the chat goes to its end and says so.
    page_->jumpToMessage(-12345, true);
    ASSERT_TRUE(waitUntil(
        [&] { return page_->lastSnackText() == app::tr(QStringLiteral("im.chatHistoryJumped")); }));
}

// The action sheet's "open file" goes through the bubble's opener: a document opens from the
// user's private folder; what could run, whatever its name claims, is refused and the snack bar
// says so and points to Save.
TEST_F(ChatScreenFlow, OpenFileFromTheSheetOpensDocumentsAndRefusesWhatCouldRun) {
    // |executable| gives the downloaded file the owner's execute bit, and |opens| is the expected
    // outcome. The invoice name holds a right-to-left override, so it displays as "invoiceexe.jpg"
    // although it ends in .exe. data.csv is refused for its execute bit alone, a permission that
    // Windows does not have.
    const struct {
        const char* name;
        bool executable;
        bool opens;
    } cases[] = {
        {"report.pdf", false, true},
        {"setup.sh", false, false},
        {"invoice\u202Egpj.exe", false, false},
        {"page.hta", false, false},
#if !defined(Q_OS_WIN)
        {"data.csv", true, false},
#endif
    };
    QList<qint64> ids;
    for (const auto& c : cases) {
        testserver::Message m;
        m.conversationId = direct_;
        m.senderId = bob_;
        m.type = message_type::kFile;
        m.fileName = QString::fromUtf8(c.name);
        // The running count gives every file its own URL, from /uploads/0 upwards. The size of 4
        // matches the "data" that the downloader below writes.
        m.fileUrl = QStringLiteral("/uploads/%1").arg(ids.size());
        m.fileSize = 4;
        ids << server_.postMessage(m).id;
    }
    open(direct_, 1, "Bob");
    QTemporaryDir dir;
    const QString received = dir.filePath(QStringLiteral("received"));
    ReceivedFileOpener files(received);
    bool executable = false;
    QStringList launched;
    // Takes the place of the network download by writing the file at the requested path.
    // |executable| is captured by reference, so the loop below decides for each case whether the
    // file gets the execute bit.
    files.setDownloader([&executable](QString, QString path) -> QCoro::Task<void> {
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write("data");
        out.close();
        if (executable) out.setPermissions(out.permissions() | QFileDevice::ExeOwner);
        co_return;
    });
    // Records the path instead of starting a program, and reports success so that the opener sees
    // a normal launch.
    files.setLauncher([&launched](const QString& path) {
        launched << path;
        return true;
    });
    page_->messageList()->fileOpener().setFiles(files);

    for (qsizetype i = 0; i < ids.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        executable = c.executable;
        // Launches from the previous case must not count, as the checks below expect exactly one
        // entry or none.
        launched.clear();
        emit page_->messageList()->longPressed(ids[i], window_.mapToGlobal(QPoint(100, 100)));
        auto* row = window_.findChild<QPushButton*>(QStringLiteral("sheet_open"));
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::LeftButton);
        // The expected name goes through the sanitiser, because both the saved file and the
        // refusal text use the sanitised form and not the name as sent.
        const QString shown = SafeFileName::sanitize(QString::fromUtf8(c.name));
        const QString refusal = QStringLiteral("无法打开文件：") +
                                tr(QStringLiteral("im.fileNotOpenedRunnable"), {shown});
        if (c.opens) {
            ASSERT_TRUE(waitUntil([&] { return launched.size() == 1; }));
            EXPECT_EQ(QFileInfo(launched[0]).fileName(), shown);
            // The slash is part of the prefix, so a sibling folder whose name merely begins with
            // "received" would not pass.
            EXPECT_TRUE(launched[0].startsWith(received + QLatin1Char('/')));
        } else {
            // The last snack text stays from the case before, but each refusal contains its own
            // file name, so an old text cannot end this wait.
            ASSERT_TRUE(waitUntil([&] { return page_->lastSnackText() == refusal; }))
                << page_->lastSnackText().toStdString();
            EXPECT_TRUE(launched.isEmpty());
        }
        // Gives the sheet time to go away, since the next case looks up its row by the same object
        // name.
        settle(2);
    }
}

}  // namespace
}  // namespace app::testing
