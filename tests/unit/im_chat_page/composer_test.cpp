/*
 * Drives the message input, the whole chat page and the history dialog with simulated keys, clicks
 * and socket events. One fixture holds a bare composer in a window, one builds whole pages, and
 * one pushes the page on a router so that going back can be seen. Input enters through the widgets
 * or the fake socket; results are read from the widgets, from the chat state they share and from
 * the messages the socket was asked to send. The history dialog is tested alone, with a callback
 * that supplies its messages.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "core/i18n/i18n.h"
#include "core/navigation/root_navigator.h"
#include "engine/router/router.h"
#include "engine/storage/preference_store.h"
#include "features/im/pages/chat_page.h"
#include "features/im/widgets/chat_composer.h"
#include "features/im/widgets/chat_history_dialog.h"
#include "features/im/widgets/mention_popup.h"
#include "features/im/widgets/message_list_view.h"
#include "features/im/widgets/reply_bar.h"
#include "shared/widgets/modal_overlay.h"
#include "tests/support/await.h"
#include "tests/support/placeholder_texts.h"
#include "tests/support/tap_keys.h"
#include "tests/unit/im_state/im_state_fixture.h"

namespace app::testing {
namespace {

using testing_support::waitUntil;

constexpr qint64 kGroup = 300;
constexpr qint64 kDirect = 301;
constexpr qint64 kLi = 30;

// Every member is placed in kGroup, whichever chat a test opens later.
ConversationMemberModel member(qint64 userId, const QString& name) {
    ConversationMemberModel m;
    m.userId = userId;
    m.conversationId = kGroup;
    m.userName = name;
    return m;
}

class ComposerTest : public ImStateFixture {
protected:
    // The members are set before any chat is opened, so a picker or page that loads them finds all
    // three. The composer gets a fixed place, as the window has no layout.
    void SetUp() override {
        ImStateFixture::SetUp();
        remote_->members = {member(kMe, "Me"), member(kBob, "Bob"), member(kLi, "Li")};
        window_.resize(600, 500);
        composer_ = new ChatComposer(&window_);
        composer_->setGeometry(0, 200, 600, 300);
        window_.show();
    }
    // The composer points to a chat from the base fixture, so it is deleted before the base is
    // torn down. Deleting it also takes it off window_, which therefore does not delete it again.
    void TearDown() override {
        delete composer_;
        ImStateFixture::TearDown();
    }

    // Attaches the composer to the shared chat, so tests can read what it wrote through chat(id).
    // For a muted group the input is disabled and the focus request does nothing.
    void open(qint64 id, bool group, bool muted = false) {
        composer_->setChat(&chat(id), group, muted);
        composer_->input()->setFocus();
    }
    // Counts everything sent since the test began. Tests with several cases compare it with an
    // earlier count instead of expecting a fixed number.
    int sentTexts() const { return int(socket_->sentOf(QStringLiteral("message.send")).size()); }
    // Sends real key events one character at a time, so the composer's key handling and its
    // mention picker see each step, as they would with a user.
    void type(const QString& text) { QTest::keyClicks(composer_->input(), text); }

    QWidget window_;
    ChatComposer* composer_ = nullptr;
};

TEST_F(ComposerTest, EnterSendsShiftEnterAndKeypadEnterBreakTheLine) {
    open(kDirect, false);
    struct Case {
        const char* name;
        QString text;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int sends;
        QString left;  // the input afterwards
    };
    // The main Enter key is Key_Return and the one on the keypad is Key_Enter; only the first
    // sends. A broken line leaves "hi\n", a sent one leaves nothing, and blanks stay in the input
    // without a line break added.
    const Case cases[] = {
        {"enter sends", "hi", Qt::Key_Return, Qt::NoModifier, 1, ""},
        {"shift+enter breaks", "hi", Qt::Key_Return, Qt::ShiftModifier, 0, "hi\n"},
        {"keypad enter breaks", "hi", Qt::Key_Enter, Qt::KeypadModifier, 0, "hi\n"},
        {"blank is not sent but the key is used", "   ", Qt::Key_Return, Qt::NoModifier, 0, "   "},
        {"tab moves on and types nothing", "hi", Qt::Key_Tab, Qt::NoModifier, 0, "hi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, such as the "hi\n" of a broken line, which would
        // otherwise come before this case's text.
        composer_->reset();
        const int before = sentTexts();
        type(c.text);
        QTest::keyClick(composer_->input(), c.key, c.modifiers);
        EXPECT_EQ(sentTexts() - before, c.sends);
        EXPECT_EQ(composer_->input()->toPlainText(), c.left);
    }
    // Only the first case sends, so this is its message; the Enter that sent it adds no line break
    // to the content.
    EXPECT_EQ(socket_->sentOf(QStringLiteral("message.send")).first().data.value("content"),
              QStringLiteral("hi"));
}

TEST_F(ComposerTest, SendButtonFollowsTheTrimmedText) {
    open(kDirect, false);
    EXPECT_FALSE(composer_->sendButton()->isEnabled());
    type("  ");
    // The input now holds two blanks and a line break. That is not empty, but nothing remains once
    // it is trimmed, so the button stays off.
    QTest::keyClick(composer_->input(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_FALSE(composer_->sendButton()->isEnabled());
    type("x");
    EXPECT_TRUE(composer_->sendButton()->isEnabled());
    QTest::mouseClick(composer_->sendButton(), Qt::LeftButton);
    EXPECT_EQ(sentTexts(), 1);
    // Sending clears the input, and the button follows the text back to disabled.
    EXPECT_FALSE(composer_->sendButton()->isEnabled());
}

TEST_F(ComposerTest, MutedGroupDisablesInputAndAttachments) {
    open(kGroup, true, true);
    EXPECT_FALSE(composer_->input()->isEnabled());
    EXPECT_FALSE(composer_->input()->placeholderText().isEmpty());
    EXPECT_FALSE(composer_->screenshotButton()->isEnabled());
    EXPECT_FALSE(composer_->fileButton()->isEnabled());
}

TEST_F(ComposerTest, ResizeIsClampedAndStoredOnlyWhenTheDragEnds) {
    auto prefs = engine::PreferenceStore::inMemory();
    composer_->setPreferences(prefs);
    EXPECT_EQ(composer_->inputHeight(), ChatComposer::kDefaultInputHeight);
    // A negative step makes the input taller. This one goes far past the limit and stops at the
    // maximum, the 220 that is stored further down; the opposite step stops at the minimum.
    composer_->dragResize(-1000);
    EXPECT_EQ(composer_->inputHeight(), ChatComposer::kMaxInputHeight);
    // Moving alone writes nothing; the height is stored once, by finishResize().
    EXPECT_FALSE(prefs->contains(QLatin1String(ChatComposer::kHeightKey)));
    composer_->finishResize();
    EXPECT_EQ(prefs->getDouble(QLatin1String(ChatComposer::kHeightKey)), 220.0);
    composer_->dragResize(1000);
    EXPECT_EQ(composer_->inputHeight(), ChatComposer::kMinInputHeight);

    // A stored value out of range is ignored.
    testing_support::await(prefs->setDouble(QLatin1String(ChatComposer::kHeightKey), 300));
    ChatComposer other;
    other.setPreferences(prefs);
    // 300 is above the maximum of 220, yet the result is the default height and not 220: a stored
    // value is either taken as it is or dropped, never clamped.
    EXPECT_EQ(other.inputHeight(), ChatComposer::kDefaultInputHeight);
    testing_support::await(prefs->setDouble(QLatin1String(ChatComposer::kHeightKey), 150));
    ChatComposer third;
    third.setPreferences(prefs);
    EXPECT_EQ(third.inputHeight(), 150);
}

TEST_F(ComposerTest, MentionPickerLoadsMembersAndInsertsTheChosenName) {
    open(kGroup, true);
    // The @ is at position 6 and the l at 7, so the caret stands at 8. The letter is matched
    // without regard to case and leaves Li alone in the list.
    type("hello @l");
    ASSERT_TRUE(waitUntil([&] { return composer_->isMentionOpen(); }));
    MentionPopup* popup = composer_->mentionPopup();
    ASSERT_EQ(popup->shown().size(), 1);
    EXPECT_EQ(popup->shown().first().userId, kLi);

    // Text after the caret stays where it is.
    composer_->input()->insertPlainText(QString());
    QTextCursor c = composer_->input()->textCursor();
    c.movePosition(QTextCursor::End);
    c.insertText(QStringLiteral("world"));
    // The text is now "hello @lworld" with the caret back behind the l. Typing i gives "hello
    // @liworld", and the picker searches only for the "li" before the caret.
    c.setPosition(8);
    composer_->input()->setTextCursor(c);
    QTest::keyClick(composer_->input(), Qt::Key_I);  // "@li" before the caret
    ASSERT_TRUE(composer_->isMentionOpen());
    // Raised by hand, so this checks only what the composer does with a choice; picking by key has
    // its own test.
    emit popup->chosen(popup->shown().first());
    EXPECT_EQ(composer_->input()->toPlainText(), QStringLiteral("hello @Li world"));
    // "@li" at position 6 became "@Li " with a blank, four characters long, so the caret lands at
    // 6 + 4 = 10, just before "world".
    EXPECT_EQ(composer_->input()->textCursor().position(), 10);
    EXPECT_FALSE(composer_->isMentionOpen());
    EXPECT_EQ(chat(kGroup).state().atUserIds, QList<qint64>{kLi});

    // Chosen again: still one id.
    type("@L");
    ASSERT_TRUE(waitUntil([&] { return composer_->isMentionOpen(); }));
    emit popup->chosen(popup->shown().first());
    EXPECT_EQ(chat(kGroup).state().atUserIds, QList<qint64>{kLi});
}

// While the picker is open, Up and Down move its highlight (stopping at the ends), Enter picks the
// highlighted member and Escape closes it; with nobody to pick, Enter sends as always.
TEST_F(ComposerTest, MentionPickerIsDrivenByTheKeyboard) {
    struct Case {
        const char* name;
        QString typed;
        QList<Qt::Key> keys;
        int picked;  // the row picked, -1: none
        bool open;   // the picker afterwards
        int sends;
    };
    // A bare @ lists two rows, 0 and 1, because the user is left out of the three members. Three
    // Downs therefore still end on row 1, and Down, Up, Up ends on row 0. "@zz" keeps the picker
    // open with no rows, so Enter falls through to sending.
    const Case cases[] = {
        {"Enter picks the first", "@", {Qt::Key_Return}, 0, false, 0},
        {"Down, Enter picks the second", "@", {Qt::Key_Down, Qt::Key_Return}, 1, false, 0},
        {"Down stops at the last",
         "@",
         {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Enter},
         1,
         false,
         0},
        {"Up stops at the first",
         "@",
         {Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Return},
         0,
         false,
         0},
        {"Escape closes and keeps the text", "@", {Qt::Key_Down, Qt::Key_Escape}, -1, false, 0},
        {"arrows only move", "@", {Qt::Key_Down}, -1, true, 0},
        {"Tab moves on and closes it", "@", {Qt::Key_Tab}, -1, false, 0},
        {"Shift+Tab too", "@", {Qt::Key_Backtab}, -1, false, 0},
        {"with no match Enter sends", "@zz", {Qt::Key_Return}, -1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        composer_->reset();
        open(kGroup, true);
        const int before = sentTexts();
        type(c.typed);
        ASSERT_TRUE(waitUntil([&] { return composer_->isMentionOpen(); }));
        // Copied before the keys are pressed, because the picker may be closed by the time the
        // result is compared with its rows.
        const QList<ConversationMemberModel> shown = composer_->mentionPopup()->shown();
        // Also guards shown[c.picked] below: a shorter list ends the test here instead of being
        // read past its end.
        ASSERT_EQ(shown.size(), c.typed == "@" ? 2 : 0);
        for (Qt::Key key : c.keys) QTest::keyClick(composer_->input(), key);
        EXPECT_EQ(composer_->isMentionOpen(), c.open);
        EXPECT_EQ(sentTexts() - before, c.sends);
        // A pick must change both the text and the mentioned ids. startsWith() leaves room for the
        // blank after the name. Without a pick or a send the text must be exactly as typed.
        if (c.picked >= 0) {
            EXPECT_TRUE(composer_->input()->toPlainText().startsWith(
                QLatin1Char('@') + shown[c.picked].displayName()));
            EXPECT_TRUE(chat(kGroup).state().atUserIds.contains(shown[c.picked].userId));
        } else if (c.sends == 0) {
            EXPECT_EQ(composer_->input()->toPlainText(), c.typed);
        }
        // Only the case with a single Down leaves the picker open, so the highlight has moved from
        // row 0 to row 1.
        if (c.open) EXPECT_EQ(composer_->mentionPopup()->index(), 1);
    }
}

TEST_F(ComposerTest, MentionPickerNeverOpensOutsideGroupsOrAfterAWord) {
    open(kDirect, false);
    type("@");
    // Nothing can be waited for when the picker must stay closed, so the test gives a late opening
    // some time to happen.
    QTest::qWait(20);
    EXPECT_FALSE(composer_->isMentionOpen());
    composer_->reset();
    open(kGroup, true);
    // The @ follows a letter, so it is part of a word and starts no mention, even in a group.
    type("bob@x");
    QTest::qWait(20);
    EXPECT_FALSE(composer_->isMentionOpen());
}

TEST_F(ComposerTest, ReplyStripNamesTheQuotedMessageOrSaysItIsNotLoaded) {
    // No history is loaded, so 999 cannot be found and the strip has to fall back to its not-found
    // text. The state is handed over directly; no chat needs to be set for the strip.
    chat(kDirect).setReply(999);
    composer_->showState(chat(kDirect).state());
    EXPECT_FALSE(composer_->replyBar()->isHidden());
    EXPECT_EQ(composer_->replyBar()->text(),
              app::tr(QStringLiteral("im.replyQuote"),
                      {app::tr(QStringLiteral("im.messageNotFound"))}));
}

class ChatPageTest : public ImStateFixture {
protected:
    // Runs once for the suite, and also for the fixture derived from this one. The texts keep
    // their {0} and {1} places, so a label such as "<read 1/2>" shows the numbers the page worked
    // out.
    static void SetUpTestSuite() {
        testing_support::installPlaceholderTexts(QJsonObject{
            {"im.loadFailed", "<load failed: {0}>"},
            {"im.revokedPlaceholder", "<revoked>"},
            {"im.readCount", "<read {0}/{1}>"},
        });
    }
};

TEST_F(ChatPageTest, SwitchingKeepsTheInputForTheSameIdAndClearsItForAnother) {
    ConversationModel a{.id = kDirect, .type = 1, .name = QStringLiteral("Bob")};
    ConversationModel b{.id = kGroup, .type = 2, .name = QStringLiteral("Team"), .memberCount = 3};
    ChatPage page(*container_, a, true);
    page.resize(700, 600);
    page.show();
    // Building the page is enough to make its chat the current one for notifications, and
    // switching the conversation has to move that along.
    EXPECT_EQ(notifications_->currentConversationId, kDirect);
    QTest::keyClicks(page.composer()->input(), QStringLiteral("draft"));

    // Same id, other name: this is an update of the open chat, not a switch, so a draft must
    // survive it.
    ConversationModel renamed = a;
    renamed.name = QStringLiteral("Bobby");
    page.setConversation(renamed);
    EXPECT_EQ(page.composer()->input()->toPlainText(), QStringLiteral("draft"));

    page.setConversation(b);
    EXPECT_TRUE(page.composer()->input()->toPlainText().isEmpty());
    EXPECT_EQ(notifications_->currentConversationId, kGroup);
}

// A read notify relabels the bubbles of mine it reaches and leaves every other row as it was
// laid out; a notify that changes no position changes nothing.
TEST_F(ChatPageTest, AReadNotifyRelabelsOnlyTheBubblesItReaches) {
    remote_->members = {member(kMe, "Me"), member(kBob, "Bob"), member(kLi, "Li")};
    remote_->receiptsEnabled = true;
    remote_->addHistory(kGroup, 1, 2, kMe);    // 1, 2: mine
    remote_->addHistory(kGroup, 3, 1, kBob);   // 3: Bob's
    remote_->addHistory(kGroup, 4, 1, kMe);    // 4: mine
    ConversationModel group{.id = kGroup, .type = 2, .name = QStringLiteral("Team"), .memberCount = 3};
    ChatPage page(*container_, group, true);
    page.resize(700, 600);
    page.show();
    MessageListView* list = page.messageList();
    // The member count decides the total in each label, and the layouts can only be compared once
    // the rows exist, so both must be there before the first check.
    ASSERT_TRUE(waitUntil([&] {
        return chat(kGroup).state().members.size() == 3 && list->isMessageBuilt(4) &&
               list->isMessageBuilt(1);
    }));
    const auto label = [&](qint64 id) {
        return list->shownReadLabel(id).value_or(QStringLiteral("none"));
    };
    // The total is 2 because the sender is not counted among the three members.
    const auto readCount = [](int read) {
        return app::tr(QStringLiteral("im.readCount"), {read, 2});
    };
    // Looks at what the row was laid out with, while label() asks the list for the text. A label
    // could be right in one and missing in the other.
    const auto shownLabel = [&](qint64 id) {
        const auto layout = list->builtLayout(id);
        return layout && !layout->readLabel.isNull();
    };
    ASSERT_EQ(label(2), readCount(0));
    ASSERT_TRUE(shownLabel(2));
    EXPECT_FALSE(shownLabel(3));

    struct Case {
        const char* name;
        qint64 user;
        qint64 position;
        QString expected1, expected2, expected4;
        bool relaidOut1, relaidOut2, relaidOut4;
    };
    // The cases build on each other. Bob's 2 reaches messages 1 and 2 but not 4; his later 1 is
    // lower and takes nothing back. Li's 4 adds one reader to all three, and Bob's 4 changes only
    // message 4, as he was already counted for the others.
    const Case cases[] = {
        {"Bob reads up to 2", kBob, 2, readCount(1), readCount(1), readCount(0), true, true, false},
        {"Bob lower again", kBob, 1, readCount(1), readCount(1), readCount(0), false, false, false},
        {"Li reads all", kLi, 4, readCount(2), readCount(2), readCount(1), true, true, true},
        {"Bob reads 4", kBob, 4, readCount(2), readCount(2), readCount(2), false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the event and compared after it: an unequal layout means that the row was
        // laid out again.
        const auto before1 = list->builtLayout(1);
        const auto before2 = list->builtLayout(2);
        const auto before3 = list->builtLayout(3);
        const auto before4 = list->builtLayout(4);
        // The checks follow without a wait, so the page has to handle the notify within this call.
        socket_->dispatch("message.read.notify", {{"conversation_id", kGroup},
                                                  {"user_id", c.user},
                                                  {"last_read_msg_id", c.position}});
        EXPECT_EQ(label(1), c.expected1);
        EXPECT_EQ(label(2), c.expected2);
        EXPECT_EQ(label(4), c.expected4);
        EXPECT_EQ(list->builtLayout(1) != before1, c.relaidOut1);
        EXPECT_EQ(list->builtLayout(2) != before2, c.relaidOut2);
        EXPECT_EQ(list->builtLayout(4) != before4, c.relaidOut4);
        EXPECT_EQ(list->builtLayout(3), before3);  // Bob's own message carries no label
        EXPECT_TRUE(list->isMessageBuilt(1) && list->isMessageBuilt(4));
    }

    // New messages add their rows; a reply finds the message it quotes, also one that came
    // just before it, and the rows above keep their labels and layouts.
    const auto before2 = list->builtLayout(2);
    socket_->dispatch("message.new", messageEvent(5, kGroup, kMe, QStringLiteral("m5"), 5));
    // Message 5 was added a moment ago, so the quote is found only if the new row is known before
    // the reply is laid out.
    QJsonObject reply = messageEvent(6, kGroup, kBob, QStringLiteral("m6"), 6);
    reply.insert("reply_to_id", 5);
    socket_->dispatch("message.new", reply);
    ASSERT_TRUE(waitUntil([&] { return list->isMessageBuilt(6); }));
    // The four messages of the history and the two new ones; no other row is added or doubled.
    EXPECT_EQ(list->rowCount(), 6);
    // Both readers stopped at message 4, so the new message 5 starts with no readers while message
    // 2 keeps its two.
    EXPECT_EQ(label(5), readCount(0));
    EXPECT_EQ(label(2), readCount(2));
    EXPECT_EQ(list->builtLayout(2), before2);
    ASSERT_TRUE(list->builtLayout(6));
    EXPECT_FALSE(list->builtLayout(6)->quote.isNull());
}

// The narrow chat as the list opens it: a page pushed on the root navigator.
class PushedChatTest : public ChatPageTest {
protected:
    // The router takes rootNavigatorKey, so code that goes through the root navigator reaches this
    // router. Its one route builds an empty page, kept in below_ as the place to return to. The
    // window is made active because focusWidget() is null without an active window.
    void SetUp() override {
        ChatPageTest::SetUp();
        remote_->members = {member(kMe, "Me"), member(kBob, "Bob"), member(kLi, "Li")};
        router_ = std::make_unique<engine::Router>(engine::RouterConfig{
            .routes = {engine::RouteEntry(engine::Route{
                .path = "/", .builder = [](const engine::RouteState&) { return new QWidget; }})},
            .navigatorKey = &rootNavigatorKey});
        auto* column = new QVBoxLayout(&window_);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(router_->widget());
        window_.resize(700, 600);
        window_.show();
        QApplication::setActiveWindow(&window_);
        below_ = router_->currentPage();
    }
    // The router goes first, because a page that is still pushed was built on the base fixture's
    // container.
    void TearDown() override {
        router_.reset();
        ChatPageTest::TearDown();
    }

    // Opens the group on top of below_ and returns when it is the current page. A failed wait
    // leaves only this helper. page_ becomes null by itself when the page is deleted, which tests
    // use to see that it is really gone.
    void push(int muteAll = 0) {
        ConversationModel group{.id = kGroup,
                                .type = 2,
                                .name = QStringLiteral("Team"),
                                .muteAll = muteAll,
                                .memberCount = 3};
        page_ = new ChatPage(*container_, group, false);
        router_->pushPage(page_);
        ASSERT_TRUE(waitUntil([&] { return router_->currentPage() == page_; }));
        QCoreApplication::processEvents();  // the push settles
    }
    // A key where the user's keys go now: an open menu, else the focused widget.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::activePopupWidget();
        if (!target) target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr) << "no widget has the keyboard";
        QTest::keyClick(target, key, modifiers);
        QCoreApplication::processEvents();
    }
    bool wentBack() const { return router_->currentPage() == below_; }

    QWidget window_;
    std::unique_ptr<engine::Router> router_;
    QWidget* below_ = nullptr;
    QPointer<ChatPage> page_;
};

// Escape goes back as the back arrow does, but first closes what lies over the page.
TEST_F(PushedChatTest, EscapeClosesWhatIsOverThePageAndThenGoesBack) {
    struct Case {
        const char* name;
        std::function<void()> open;    // empty: the page as it opens
        std::function<bool()> isOpen;  // empty: nothing over the page
    };
    // A case with isOpen needs two Escapes, the first for what lies on top and the second to go
    // back. Where it is empty, one Escape must be enough, also when the focus is in the input. The
    // menu is a popup and the dialog an overlay in the window, so each is looked up in its own
    // way.
    const Case cases[] = {
        {"just opened", {}, {}},
        {"from the input", [&] { page_->composer()->input()->setFocus(); }, {}},
        {"the mention picker",
         [&] {
             page_->composer()->input()->setFocus();
             QTest::keyClicks(page_->composer()->input(), QStringLiteral("@"));
             ASSERT_TRUE(waitUntil([&] { return page_->composer()->isMentionOpen(); }));
         },
         [&] { return page_->composer()->isMentionOpen(); }},
        {"the chat menu",
         [&] { page_->showChatMenu(); },
         [] { return QApplication::activePopupWidget() != nullptr; }},
        {"a dialog",
         [&] { page_->showChatHistory(); },
         [&] { return ModalOverlay::topmostOn(&window_) != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        push();
        if (c.open) c.open();
        QCoreApplication::processEvents();
        if (c.isOpen) {
            // Also catches a failed wait inside open(), which leaves only that lambda and not the
            // test.
            ASSERT_TRUE(c.isOpen());
            press(Qt::Key_Escape);
            EXPECT_FALSE(c.isOpen());
            // One Escape must not do both jobs: closing the top layer may not take the page with
            // it.
            EXPECT_EQ(router_->currentPage(), page_.data()) << "went back past what was open";
        }
        press(Qt::Key_Escape);
        EXPECT_TRUE(wentBack());
        // The page is deleted some time after the router has gone back. Waiting for it keeps the
        // old page out of the next round.
        ASSERT_TRUE(waitUntil([&] { return page_.isNull(); }));
    }
}

// The page's buttons take Enter as they take Space.
TEST_F(PushedChatTest, ItsButtonsArePressedByEnterAndSpace) {
    for (const auto& k : testing_support::kTapKeys) {
        SCOPED_TRACE(k.name);
        push();
        // The send button is disabled while the input is empty and could then neither take the
        // focus nor send.
        QTest::keyClicks(page_->composer()->input(), QStringLiteral("hi"));
        const auto before = socket_->sentOf(QStringLiteral("message.send")).size();
        page_->composer()->sendButton()->setFocus(Qt::TabFocusReason);
        press(k.key, k.modifiers);
        // Exactly one more: a key that fired on both press and release would send twice.
        EXPECT_EQ(socket_->sentOf(QStringLiteral("message.send")).size(), before + 1);

        // Sending empties the input and disables the send button, so the focus is placed anew for
        // the second key.
        page_->findChild<QToolButton*>(QStringLiteral("backButton"))->setFocus(Qt::TabFocusReason);
        press(k.key, k.modifiers);
        EXPECT_TRUE(wentBack());
        ASSERT_TRUE(waitUntil([&] { return page_.isNull(); }));
    }
}

// The chat opens with the keyboard in its input, where typing at once goes; a chat muted for all
// has the page hold it instead. Escape goes back from either.
TEST_F(PushedChatTest, OpensWithTheKeyboardInItsInput) {
    // It belongs to the page below, which stays while chats come and go, so both rounds use the
    // same field.
    auto* search = new QLineEdit(below_);  // the list's search, where the user was typing
    search->show();
    for (const int muteAll : {0, 1}) {
        SCOPED_TRACE(muteAll ? "muted for all" : "open to all");
        // The focus starts outside the chat, so finding it in the chat afterwards proves that the
        // push moved it.
        search->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(search->hasFocus());
        push(muteAll);
        QWidget* input = page_->composer()->input();
        // The input of a muted chat is disabled and cannot take the focus. The page holds it, so
        // that Escape still has a widget to arrive at.
        if (muteAll) {
            EXPECT_EQ(QApplication::focusWidget(), page_.data());
        } else {
            EXPECT_EQ(QApplication::focusWidget(), input);
            // Sent to whatever has the focus and not to the input by name, so the letter shows
            // where typing really goes.
            press(Qt::Key_H);
            EXPECT_EQ(page_->composer()->input()->toPlainText(), QStringLiteral("h"));
        }
        press(Qt::Key_Escape);
        EXPECT_TRUE(wentBack());
        ASSERT_TRUE(waitUntil([&] { return page_.isNull(); }));
    }
}

// What the page settles under keeps the keyboard: a dialog open over the window, and the place
// the user left in the chat when the window comes back from the tray.
TEST_F(PushedChatTest, TakesTheKeyboardFromNobody) {
    {
        SCOPED_TRACE("a dialog open");
        auto* card = new QWidget;
        auto* field = new QLineEdit(card);
        // Opened before the push, so the page arrives under a dialog that is already in use and
        // must leave the focus in its field.
        auto* overlay = new ModalOverlay(&window_, card, 300, false);
        overlay->open();
        field->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(field->hasFocus());
        push();
        EXPECT_EQ(QApplication::focusWidget(), field);
        overlay->finish(ModalOverlay::kDismissed);
        QCoreApplication::processEvents();
        // The dialog no longer holds the keyboard and the page never took it, so the test goes
        // back through the router and not by Escape.
        router_->pop();
        ASSERT_TRUE(waitUntil([&] { return page_.isNull(); }));
    }
    {
        SCOPED_TRACE("the window back from the tray");
        push();
        QWidget* more = page_->findChild<QToolButton*>(QStringLiteral("moreButton"));
        // Any place but the input will do: if the page took the focus again when shown, it would
        // end up in the input.
        more->setFocus(Qt::TabFocusReason);
        window_.hide();
        QCoreApplication::processEvents();
        window_.show();
        // Hiding took the active state from the window, and without it no widget would count as
        // focused.
        QApplication::setActiveWindow(&window_);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), more);
    }
}

// The history list reads the chat's messages at every rebuild, also when they changed since the
// last one, and lays a day's pill only above the first row of each day.
TEST(ChatHistoryDialogList, FollowsTheMessagesTheFilterAndTheDays) {
    const QDate d1(2026, 2, 27), d2(2026, 3, 2);
    const auto at = [](qint64 id, const QString& sender, const QString& text, QDate day) {
        MessageModel m;
        m.id = id;
        m.senderName = sender;
        m.content = text;
        // The minute is the id, so a higher id is also later that day. The time is set in local
        // time and stored in UTC, while the pills and the day filter go by the local day.
        m.createdAt = QDateTime(day, QTime(9, int(id))).toUTC();
        return m;
    };
    MessageList held = MessageList::fromList({at(1, "Bob", "Lunch?", d1), at(2, "Ann", "sure", d1),
                                              at(3, "Bob", "the plan", d2),
                                              at(4, "Ann", "Plan B", d2), at(5, "Cy", "ok", d2)});
    // The callback captures held by reference, so each rebuild reads the list as it is then and
    // not as it was when the dialog was made.
    ChatHistoryDialog dialog([&held] { return held; });
    dialog.show();
    // Newest first, the reverse of the order in which the messages were given.
    ASSERT_EQ(dialog.listedIds(), (QList<qint64>{5, 4, 3, 2, 1}));
    const auto top = [&](qint64 id) { return dialog.messageRect(id)->top(); };
    const auto bottom = [&](qint64 id) { return dialog.messageRect(id)->bottom(); };
    EXPECT_GT(top(5), 0);                  // the pill of d2 above the first row
    // bottom() of a QRect is its last pixel row, so rows that touch differ by one. A larger gap
    // means that a pill lies between them.
    EXPECT_EQ(top(4), bottom(5) + 1);      // same day: no pill
    EXPECT_EQ(top(3), bottom(4) + 1);
    EXPECT_GT(top(2), bottom(3) + 1);      // the pill of d1
    EXPECT_EQ(top(1), bottom(2) + 1);

    struct Case {
        const char* name;
        QString query;
        std::optional<QDate> day;
        QList<qint64> ids;
        bool noMatch;
    };
    // The query is trimmed and matched without case against sender and text: "  bob " finds 3 and
    // 1 by sender, "PLAN" finds 4 and 3 by text. With a day set, both conditions must hold. 1
    // March lies between the two days that have messages.
    const Case cases[] = {
        {"sender, any case, spaces", "  bob ", std::nullopt, {3, 1}, false},
        {"text, any case", "PLAN", std::nullopt, {4, 3}, false},
        {"text and day", "plan", d2, {4, 3}, false},
        {"day only", "", d1, {2, 1}, false},
        {"day without messages", "", QDate(2026, 3, 1), {}, true},
        {"nothing matches", "zebra", std::nullopt, {}, true},
        {"all again", "", std::nullopt, {5, 4, 3, 2, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both filters are set in every round, so an empty day or query also takes back the one
        // from the round before.
        dialog.setDay(c.day);
        dialog.setQuery(c.query);
        EXPECT_EQ(dialog.listedIds(), c.ids);
        // The total counts the rows that passed the filter, not all messages: the search for Bob
        // ends in 2 although five are held.
        EXPECT_EQ(dialog.footerText(), app::tr(QStringLiteral("im.chatHistoryTotal")) + ": " +
                                           QString::number(c.ids.size()));
        EXPECT_EQ(dialog.emptyText().contains(app::tr(QStringLiteral("im.chatHistoryNoMatch"))),
                  c.noMatch);
    }

    // A new message and a recall since the last rebuild show at the next one.
    held = held.appended(at(6, "Dee", "plan C", d2));
    // The list functions return a new list, so the result is assigned back. Nothing tells the
    // dialog about the change; the next setQuery() makes it read held again.
    held = held.replacedAt(*held.indexOf(4), held[*held.indexOf(4)].copyWith(
                                                 {.revokedAt = QDateTime::currentDateTimeUtc()}));
    dialog.setQuery(QStringLiteral("plan"));
    // Message 6 is new and matches. Message 4 still has "Plan B" as its content but is recalled,
    // so the search passes over it, while the full list below keeps its row.
    EXPECT_EQ(dialog.listedIds(), (QList<qint64>{6, 3}));
    dialog.setQuery(QString());
    EXPECT_EQ(dialog.listedIds(), (QList<qint64>{6, 5, 4, 3, 2, 1}));
}

// A tap on a row's message, or Enter on the row the keyboard is on, chooses it and closes the
// dialog; a tap on a day's pill chooses nothing.
TEST(ChatHistoryDialogList, ATapOrEnterChoosesARow) {
    QList<MessageModel> messages;
    for (qint64 id = 1; id <= 3; ++id) {
        MessageModel m;
        m.id = id;
        m.senderName = QStringLiteral("Bob");
        m.content = QStringLiteral("note %1").arg(id);
        messages.append(m);
    }
    ChatHistoryDialog dialog([messages] { return MessageList::fromList(messages); });
    dialog.show();
    // The dialog reports a choice and asks to be closed by signals. It stays usable after the
    // first choice, which lets the second half of the test go on with it.
    QSignalSpy chosen(&dialog, &ChatHistoryDialog::messageChosen);
    QSignalSpy closed(&dialog, &ChatHistoryDialog::closeRequested);
    QWidget* viewport = dialog.listView()->viewport();

    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(dialog.width() / 2, 2));  // the pill
    EXPECT_EQ(chosen.count(), 0);

    QTest::mouseClick(viewport, Qt::LeftButton, {}, dialog.messageRect(2)->center());
    ASSERT_EQ(chosen.count(), 1);
    // takeFirst() also empties this spy, so the next choice counts as 1 again. The closed spy is
    // never emptied and goes on to 2.
    EXPECT_EQ(chosen.takeFirst().at(0).toLongLong(), 2);
    EXPECT_EQ(closed.count(), 1);

    dialog.listView()->setFocus();
    // The newest message comes first, so model row 2 is the third one down, the message with id 1.
    dialog.listView()->setCurrentIndex(dialog.listView()->model()->index(2, 0));
    QTest::keyClick(dialog.listView(), Qt::Key_Return);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.takeFirst().at(0).toLongLong(), 1);
    EXPECT_EQ(closed.count(), 2);
}

}  // namespace
}  // namespace app::testing
