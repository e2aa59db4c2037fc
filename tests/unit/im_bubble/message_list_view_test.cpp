/*
 * Drives a shown MessageListView with synthetic mouse, key and context-menu events, then checks
 * the signals it raises, where it scrolls to and how few rows it builds. The fixture's show() has
 * to run first, as it signs the user in, sets the messages and waits for the window. Rows are laid
 * out only in or near the view, so pointOf() scrolls to a message and repaints before it reads the
 * layout and turns a part into a point to click. Signal spies carry the results back, with the
 * message id as first argument. One test stands outside the fixture and checks where received
 * files are kept for each account.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTest>

#include "core/storage/server_config.h"
#include "engine/storage/preference_store.h"
#include "features/im/widgets/bubble_file_opener.h"
#include "features/im/widgets/message_list_view.h"
#include "tests/support/await.h"
#include "tests/unit/im_bubble/bubble_fixtures.h"

namespace app {
namespace {

using namespace bubble_testing;
using testing_support::waitUntil;

// A shown list over |messages|, signed in as kMe, read labels on own sent messages.
class MessageListViewTest : public ::testing::Test {
protected:
    void show(const QList<MessageModel>& messages, QSize size = {800, 600}, bool group = true) {
        view.setCurrentUserId(kMe);
        // Nothing is returned for messages of others and for own ones still pending or failed, so
        // those rows carry no label to press.
        view.setReadLabelFunction([](const MessageModel& m) -> std::optional<QString> {
            if (m.senderId != kMe || m.isPending || m.sendFailed) return std::nullopt;
            return QStringLiteral("Read");
        });
        // Decides only whether the label can be tapped. With |group| false, as in a direct chat,
        // the label is still shown.
        view.setReadTapEnabled(group);
        // The second argument asks for the loading row above the first message; false leaves it
        // out.
        view.setMessages(messages, false);
        view.resize(size);
        view.show();
        // Painting waits for the window to be exposed, and the tests rely on painted rows.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // Each test starts at the newest message, without an animation that could still be running
        // when the first event is sent.
        view.scrollToBottom(false);
        QCoreApplication::processEvents();
    }

    // The centre of a part of |id|'s row in viewport coordinates, after bringing it into view.
    QPoint pointOf(qint64 id, QRect MessageBubble::Layout::*part) {
        // The duration of 0 moves at once, and repaint() paints before it returns, unlike
        // update(). Both are needed, because a row far from the view has no built layout to ask
        // for.
        view.scrollToMessage(id, 0.4, 0);
        view.viewport()->repaint();
        const auto layout = view.builtLayout(id);
        const auto rect = view.messageRect(id);
        // (-1, -1) marks a row that is not built or a part that is not shown. Callers test for y
        // >= 0, as a click outside the viewport would otherwise look like a tap that was ignored.
        if (!layout || !rect) return {-1, -1};
        // |part| points to a QRect member of Layout, so this one helper serves each part.
        const QRect r = (*layout).*part;
        if (r.isNull()) return {-1, -1};
        // Layout rectangles count from the top of their own row but already across the full width,
        // so only the y needs shifting: a centre of (600, 30) in a row whose top is at 240 becomes
        // (600, 270).
        return r.center() + QPoint(0, rect->top());
    }

    void click(QPoint p) { QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, p); }

    MessageListView view;
};

// The list keeps received copies under the signed-in account: server and user.
TEST(MessageListViewFilesTest, ReceivedCopiesArePerAccount) {
    // Kept in memory, so the hosts set below do not end up in real preferences.
    const auto prefs = engine::PreferenceStore::inMemory();
    ServerConfig::init(prefs);
    MessageModel m = file(1, kOther, QStringLiteral("a.pdf"), 10);
    // An address of its own, so that only the account tells the copies apart.
    m.fileUrl = QStringLiteral("https://files.example/a.pdf");
    // Host and user are set before the path is asked for, since it depends on both. The view lives
    // only for this one call, so two equal results show that the path comes from the account and
    // the message and not from a particular view.
    const auto pathFor = [&m](const QString& server, qint64 userId) {
        testing_support::await(ServerConfig::instance().setHost(server));
        MessageListView view;
        view.setCurrentUserId(userId);
        return view.fileOpener().localPathFor(m);
    };
    const QString mine = pathFor(QStringLiteral("h.example"), kMe);
    EXPECT_EQ(pathFor(QStringLiteral("h.example"), kMe), mine);
    EXPECT_NE(pathFor(QStringLiteral("h.example"), kOther), mine);
    EXPECT_NE(pathFor(QStringLiteral("other.example"), kMe), mine);
    // ServerConfig is reached through instance() and so outlives this test; the store put in at
    // the start is taken out again.
    ServerConfig::init(nullptr);
}

// Ids run on from |firstId|, each third message is an own one, and lengths vary so that row
// heights cannot be guessed from the count: i = 5 repeats the filler once, i = 6 twice, i = 7
// thirty times.
QList<MessageModel> longHistory(int count, qint64 firstId = 1) {
    QList<MessageModel> list;
    for (int i = 0; i < count; ++i) {
        const qint64 id = firstId + i;
        const qint64 sender = i % 3 == 0 ? kMe : kOther;
        QString body = QStringLiteral("message %1 ").arg(id);
        body += QString(QStringLiteral("lorem ipsum ")).repeated(i % 7 == 0 ? 30 : i % 4);
        list.append(text(id, sender, body));
    }
    return list;
}

TEST_F(MessageListViewTest, TapsOnPaintedPartsRaiseTheirSignalsWithTheRightIds) {
    MessageModel failed = text(-2, kMe, QStringLiteral("not sent"));
    failed.sendFailed = true;
    MessageModel quoted = text(3, kOther, QStringLiteral("the question"));
    // Only the id of the question is given, no name and no text, so the quote can be filled only
    // from message 3, which is in the list too.
    MessageModel reply = text(6, kMe, QStringLiteral("the answer"));
    reply.replyToId = 3;
    show({quoted, callRecord(7, kOther, 1), invite(8, kOther), reply,
          text(10, kMe, QStringLiteral("seen?")), failed});

    const struct {
        const char* name;
        qint64 id;
        QRect MessageBubble::Layout::*part;
        // Signatures as text let one column hold different signals. A misspelt one records nothing
        // and is caught by the count below.
        const char* signal;
        // The id the signal has to carry. For the quote it is the quoted message, 3, not the reply
        // that was clicked, 6.
        qint64 expected;
    } cases[] = {
        {"retry", -2, &MessageBubble::Layout::retry, SIGNAL(retryRequested(qint64)), -2},
        {"read label", 10, &MessageBubble::Layout::readLabel, SIGNAL(readLabelTapped(qint64)), 10},
        {"call", 7, &MessageBubble::Layout::body, SIGNAL(callTapped(qint64)), 7},
        {"invite", 8, &MessageBubble::Layout::inviteButton, SIGNAL(inviteTapped(qint64)), 8},
        {"quote", 6, &MessageBubble::Layout::quote, SIGNAL(quoteTapped(qint64)), 3},
    };
    for (const auto& c : cases) {
        // A new spy in each round, so the count belongs to this click alone.
        QSignalSpy spy(&view, c.signal);
        const QPoint p = pointOf(c.id, c.part);
        ASSERT_GE(p.y(), 0) << c.name;
        click(p);
        ASSERT_EQ(spy.count(), 1) << c.name;
        EXPECT_EQ(spy.at(0).at(0).toLongLong(), c.expected) << c.name;
    }
}

TEST_F(MessageListViewTest, TapsOutsideOfferedPartsDoNothing) {
    MessageModel orphan = text(6, kMe, QStringLiteral("answer to something old"));
    orphan.replyToId = 999;  // not loaded: the stored quote shows, a tap goes nowhere
    orphan.replySenderName = QStringLiteral("Bob");
    orphan.replyContent = QStringLiteral("old question");
    orphan.replyMsgType = message_type::kText;
    show({orphan, text(10, kMe, QStringLiteral("seen?"))}, {800, 600}, /*group=*/false);

    QSignalSpy quote(&view, &MessageListView::quoteTapped);
    QSignalSpy read(&view, &MessageListView::readLabelTapped);
    const QPoint q = pointOf(6, &MessageBubble::Layout::quote);
    // Proves that the quote is really on screen; otherwise the zero counts at the end would say
    // nothing.
    ASSERT_GE(q.y(), 0);
    click(q);
    const QPoint r = pointOf(10, &MessageBubble::Layout::readLabel);
    ASSERT_GE(r.y(), 0);  // a direct chat shows the label, which is not tappable
    click(r);
    EXPECT_EQ(quote.count(), 0);
    EXPECT_EQ(read.count(), 0);
}

TEST_F(MessageListViewTest, LongPressAndRightClickOnTheBubbleOnly) {
    show({callRecord(7, kOther, 1), text(8, kMe, QStringLiteral("hi"))});
    QSignalSpy longPress(&view, &MessageListView::longPressed);
    QSignalSpy menu(&view, &MessageListView::contextMenuRequested);
    QSignalSpy call(&view, &MessageListView::callTapped);

    const QPoint body = pointOf(7, &MessageBubble::Layout::body);
    // The button is held down without a release until the long press is reported. Polling with a
    // limit ends as soon as the signal comes.
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, body);
    ASSERT_TRUE(waitUntil([&] { return longPress.count() == 1; }, std::chrono::milliseconds(2000)));
    // Released at the spot of the press, which would make a tap on the call record had the long
    // press not used it up.
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, body);
    EXPECT_EQ(longPress.at(0).at(0).toLongLong(), 7);
    EXPECT_EQ(call.count(), 0);  // the long press is not also a tap

    const auto rightClick = [&](QPoint p) {
        // The event is built by hand, with the mouse as its reason and both the local and the
        // global position.
        QContextMenuEvent event(QContextMenuEvent::Mouse, p, view.viewport()->mapToGlobal(p));
        QApplication::sendEvent(view.viewport(), &event);
    };
    rightClick(pointOf(8, &MessageBubble::Layout::bubble));
    ASSERT_EQ(menu.count(), 1);
    EXPECT_EQ(menu.at(0).at(0).toLongLong(), 8);
    // Message 8 is an own one and sits at the right, so x = 3 at the same height is in its row but
    // not on its bubble.
    rightClick(QPoint(3, pointOf(8, &MessageBubble::Layout::bubble).y()));  // beside the bubble
    rightClick(pointOf(8, &MessageBubble::Layout::time));
    EXPECT_EQ(menu.count(), 1);
}

// Up and Down go from bubble to bubble (notices and recalled messages are passed over), from the
// newest bubble in sight at first; Enter or Space opens what the framed bubble holds, the menu key
// or Shift+F10 asks for its actions.
TEST_F(MessageListViewTest, TheKeyboardWalksTheBubblesOpensThemAndAsksForTheirActions) {
    MessageModel notice = message(2, message_type::kSystemNotice, 0, QStringLiteral("Bob joined"));
    MessageModel recalled = text(3, kOther, QStringLiteral("oops"));
    recalled.revokedAt = fixedTime(6);
    show({text(1, kOther, QStringLiteral("first")), notice, recalled, callRecord(4, kOther, 1),
          invite(5, kOther), text(6, kMe, QStringLiteral("last"))});
    QSignalSpy actions(&view, &MessageListView::longPressed);
    QSignalSpy call(&view, &MessageListView::callTapped);
    QSignalSpy join(&view, &MessageListView::inviteTapped);
    QSignalSpy menu(&view, &MessageListView::contextMenuRequested);

    enum Signal { none, actionsOf, callOf, joinOf };
    // The steps build on one another: each begins at the bubble the one before left framed, so
    // they cannot be reordered or run singly. From 4, Up lands on 1 because rows 2 and 3 have no
    // bubble.
    const struct {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        qint64 framed;  // the message the keyboard is on afterwards
        Signal signal;
    } steps[] = {
        {"the menu key starts at the newest bubble", Qt::Key_Menu, {}, 6, actionsOf},
        {"up", Qt::Key_Up, {}, 5, none},
        {"Enter joins the invite", Qt::Key_Return, {}, 5, joinOf},
        {"up", Qt::Key_Up, {}, 4, none},
        {"Space calls back", Qt::Key_Space, {}, 4, callOf},
        {"the keypad's Enter too", Qt::Key_Enter, Qt::KeypadModifier, 4, callOf},
        {"up passes the recalled message and the notice", Qt::Key_Up, {}, 1, none},
        {"up at the oldest stays", Qt::Key_Up, {}, 1, none},
        {"Enter on text opens nothing", Qt::Key_Return, {}, 1, none},
        {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier, 1, actionsOf},
        {"down", Qt::Key_Down, {}, 4, none},
        {"F10 alone is no menu key", Qt::Key_F10, {}, 4, none},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        // The spies live through the whole walk, so a step is judged by how far their sum has
        // grown. That also catches a second signal raised by the same key.
        const qsizetype before = actions.count() + call.count() + join.count();
        QTest::keyClick(&view, s.key, s.modifiers);
        EXPECT_EQ(view.keyMessageId(), s.framed);
        const qsizetype raised = actions.count() + call.count() + join.count() - before;
        ASSERT_EQ(raised, s.signal == none ? 0 : 1);
        // For a step without a signal this picks join, which is harmless as the next line then
        // reads nothing from it.
        QSignalSpy* spy = s.signal == actionsOf ? &actions : s.signal == callOf ? &call : &join;
        if (s.signal != none) EXPECT_EQ(spy->last().at(0).toLongLong(), s.framed);
    }
    // Asking for actions puts the sheet at the bubble, in sight.
    const QPoint at = view.viewport()->mapFromGlobal(actions.last().at(1).toPoint());
    EXPECT_TRUE(view.viewport()->rect().contains(at));
    // The context-menu event that follows the menu key on some systems opens no second menu.
    QContextMenuEvent byKey(QContextMenuEvent::Keyboard, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &byKey);
    EXPECT_EQ(menu.count(), 0);
    // A press on a bubble moves the keyboard there.
    click(pointOf(5, &MessageBubble::Layout::bubble));
    EXPECT_EQ(view.keyMessageId(), 5);
}

TEST_F(MessageListViewTest, TheKeyboardScrollsTheFramedBubbleIntoSight) {
    const auto history = longHistory(200);
    show(history, {500, 400});
    view.setFocus();
    // Sixty presses from message 200 lead to about 140. The limit of 150 below leaves room for the
    // first press, which may only frame the newest bubble.
    for (int i = 0; i < 60; ++i) QTest::keyClick(&view, Qt::Key_Up);
    const qint64 framed = view.keyMessageId();
    EXPECT_LT(framed, 200 - 50);
    const auto rect = view.messageRect(framed);
    ASSERT_TRUE(rect.has_value());
    // Overlap is enough, since a long message can be taller than this 400 px view.
    EXPECT_TRUE(view.viewport()->rect().intersects(*rect));
}

TEST_F(MessageListViewTest, OnlyRowsInOrNearViewAreBuiltAndPainted) {
    const auto history = longHistory(5000);
    show(history, {500, 600});
    view.viewport()->repaint();
    // At the greatest offset the newest message is in sight, so the first and the middle message
    // must be without a layout.
    EXPECT_EQ(view.scrollOffset(), view.maxScrollExtent());
    EXPECT_GT(view.lastPaintedRowCount(), 0);
    // A loose bound for a 600 px view; what matters is that it does not grow with the 5000
    // messages.
    EXPECT_LT(view.lastPaintedRowCount(), 40);
    EXPECT_TRUE(view.isMessageBuilt(history.last().id));
    EXPECT_FALSE(view.isMessageBuilt(history.first().id));
    EXPECT_FALSE(view.isMessageBuilt(history[2500].id));
    const auto last = view.messageRect(history.last().id);
    ASSERT_TRUE(last);
    EXPECT_LE(last->bottom(), view.viewport()->height());

    view.jumpTo(0);
    view.viewport()->repaint();
    EXPECT_TRUE(view.isMessageBuilt(history.first().id));
    // It was built a moment ago, so layouts must also be let go once their row is far from the
    // view.
    EXPECT_FALSE(view.isMessageBuilt(history.last().id));
    EXPECT_LT(view.lastPaintedRowCount(), 40);
    // An id that is not in the list counts as not built.
    EXPECT_FALSE(view.isMessageBuilt(424242));
}

TEST_F(MessageListViewTest, ScrollingToAMessagePutsItAtTheAlignment) {
    const auto history = longHistory(400);
    show(history);
    const qint64 id = history[150].id;
    QSignalSpy scrolled(&view, &MessageListView::scrolled);
    view.scrollToMessage(id, 0.4, 250);
    // Longer than the 250 ms of the animation, so the position read below is the final one.
    QTest::qWait(400);
    EXPECT_GT(scrolled.count(), 2);  // animated, not one jump
    const auto rect = view.messageRect(id);
    ASSERT_TRUE(rect);
    // The alignment shares out the space the row leaves free: 0 puts it at the top, 1 at the
    // bottom. A row of 100 in a view of 600 has 500 to spare and starts at 200.
    const double expected = 0.4 * (view.viewport()->height() - rect->height());
    EXPECT_NEAR(rect->top(), expected, 2);
    EXPECT_TRUE(view.isMessageBuilt(id));
}

TEST_F(MessageListViewTest, AnOlderPageKeepsTheMessageInViewAfterTheScreensJump) {
    const auto all = longHistory(600);
    show(all.mid(300));
    view.jumpTo(20);
    view.viewport()->repaint();
    // Id 301, the first message of the short list and still present, further down, in the full
    // one.
    const qint64 anchor = all[300].id;
    const int before = view.messageRect(anchor)->top();
    const int oldMax = view.maxScrollExtent();

    view.setMessages(all, false);  // an older page arrives at the start
    const int newMax = view.maxScrollExtent();
    ASSERT_GT(newMax, oldMax);
    // Rows added above lengthen the content by their own height, so moving the offset by the same
    // amount keeps the view in place: had the extent grown from 9000 to 17000, offset 20 would
    // become 8020.
    view.jumpTo(20 + newMax - oldMax);
    view.viewport()->repaint();
    // Painting can replace estimated heights with measured ones; the second pass shows where the
    // rows have settled.
    view.viewport()->repaint();
    EXPECT_NEAR(view.messageRect(anchor)->top(), before, 1);
}

TEST_F(MessageListViewTest, NarrowerViewsGiveTallerRowsAndTheLoadingRowComesFirst) {
    const QString longText = QString(QStringLiteral("wrap me ")).repeated(60);
    show({text(1, kOther, longText), text(2, kMe, QStringLiteral("short"))}, {1000, 600});
    view.jumpTo(0);
    view.viewport()->repaint();
    const int wide = view.messageRect(1)->height();
    // The bubble limit is half the window up to 480, so it falls from 480 at 1000 to 250 at 500,
    // and the same text needs more lines.
    view.resize(500, 600);
    QCoreApplication::processEvents();
    view.viewport()->repaint();
    EXPECT_GT(view.messageRect(1)->height(), wide);

    const int top = view.messageRect(1)->top();
    view.setMessages({text(1, kOther, longText), text(2, kMe, QStringLiteral("short"))}, true);
    view.jumpTo(0);
    // Messages and width are unchanged, so the only shift is the loading row above the first
    // message.
    EXPECT_EQ(view.messageRect(1)->top(), top + MessageListView::kLoadingRowHeight);
}

TEST_F(MessageListViewTest, ScrollToBottomFollowsRowsThatGrowWhenMeasured) {
    const auto history = longHistory(300);
    show(history);
    auto more = history;
    // 760 characters, so the new row is far taller than a single line.
    more.append(text(9999, kOther, QString(QStringLiteral("a long new message ")).repeated(40)));
    view.setMessages(more, false);
    view.scrollToBottom(true);
    QTest::qWait(350);
    view.viewport()->repaint();
    // The end of the list moves when the new row is measured. A target fixed at the start of the
    // animation would stop short of the real end.
    EXPECT_EQ(view.scrollOffset(), view.maxScrollExtent());
    const auto last = view.messageRect(9999);
    ASSERT_TRUE(last);
    EXPECT_LE(last->bottom(), view.viewport()->height());
    // The row fits into the view as a whole, so its top must be in sight too and not just its last
    // line.
    EXPECT_GT(last->top(), 0);
}

}  // namespace
}  // namespace app
