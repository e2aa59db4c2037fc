#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "core/i18n/i18n.h"
#include "engine/storage/preference_store.h"
#include "features/im/pages/chat_page.h"
#include "features/im/widgets/chat_composer.h"
#include "features/im/widgets/mention_popup.h"
#include "features/im/widgets/reply_bar.h"
#include "tests/support/await.h"
#include "tests/unit/im_state/im_state_fixture.h"

namespace app::testing {
namespace {

using testing_support::waitUntil;

constexpr qint64 kGroup = 300;
constexpr qint64 kDirect = 301;
constexpr qint64 kLi = 30;

ConversationMemberModel member(qint64 userId, const QString& name) {
    ConversationMemberModel m;
    m.userId = userId;
    m.conversationId = kGroup;
    m.userName = name;
    return m;
}

class ComposerTest : public ImStateFixture {
protected:
    void SetUp() override {
        ImStateFixture::SetUp();
        remote_->members = {member(kMe, "Me"), member(kBob, "Bob"), member(kLi, "Li")};
        window_.resize(600, 500);
        composer_ = new ChatComposer(&window_);
        composer_->setGeometry(0, 200, 600, 300);
        window_.show();
    }
    void TearDown() override {
        delete composer_;
        ImStateFixture::TearDown();
    }

    void open(qint64 id, bool group, bool muted = false) {
        composer_->setChat(&chat(id), group, muted);
        composer_->input()->setFocus();
    }
    int sentTexts() const { return int(socket_->sentOf(QStringLiteral("message.send")).size()); }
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
    const Case cases[] = {
        {"enter sends", "hi", Qt::Key_Return, Qt::NoModifier, 1, ""},
        {"shift+enter breaks", "hi", Qt::Key_Return, Qt::ShiftModifier, 0, "hi\n"},
        {"keypad enter breaks", "hi", Qt::Key_Enter, Qt::KeypadModifier, 0, "hi\n"},
        {"blank is not sent but the key is used", "   ", Qt::Key_Return, Qt::NoModifier, 0, "   "},
        {"tab moves on and types nothing", "hi", Qt::Key_Tab, Qt::NoModifier, 0, "hi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        composer_->reset();
        const int before = sentTexts();
        type(c.text);
        QTest::keyClick(composer_->input(), c.key, c.modifiers);
        EXPECT_EQ(sentTexts() - before, c.sends);
        EXPECT_EQ(composer_->input()->toPlainText(), c.left);
    }
    EXPECT_EQ(socket_->sentOf(QStringLiteral("message.send")).first().data.value("content"),
              QStringLiteral("hi"));
}

TEST_F(ComposerTest, SendButtonFollowsTheTrimmedText) {
    open(kDirect, false);
    EXPECT_FALSE(composer_->sendButton()->isEnabled());
    type("  ");
    QTest::keyClick(composer_->input(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_FALSE(composer_->sendButton()->isEnabled());
    type("x");
    EXPECT_TRUE(composer_->sendButton()->isEnabled());
    QTest::mouseClick(composer_->sendButton(), Qt::LeftButton);
    EXPECT_EQ(sentTexts(), 1);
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
    composer_->dragResize(-1000);
    EXPECT_EQ(composer_->inputHeight(), ChatComposer::kMaxInputHeight);
    EXPECT_FALSE(prefs->contains(QLatin1String(ChatComposer::kHeightKey)));
    composer_->finishResize();
    EXPECT_EQ(prefs->getDouble(QLatin1String(ChatComposer::kHeightKey)), 220.0);
    composer_->dragResize(1000);
    EXPECT_EQ(composer_->inputHeight(), ChatComposer::kMinInputHeight);

    // A stored value out of range is ignored.
    testing_support::await(prefs->setDouble(QLatin1String(ChatComposer::kHeightKey), 300));
    ChatComposer other;
    other.setPreferences(prefs);
    EXPECT_EQ(other.inputHeight(), ChatComposer::kDefaultInputHeight);
    testing_support::await(prefs->setDouble(QLatin1String(ChatComposer::kHeightKey), 150));
    ChatComposer third;
    third.setPreferences(prefs);
    EXPECT_EQ(third.inputHeight(), 150);
}

TEST_F(ComposerTest, MentionPickerLoadsMembersAndInsertsTheChosenName) {
    open(kGroup, true);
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
    c.setPosition(8);
    composer_->input()->setTextCursor(c);
    QTest::keyClick(composer_->input(), Qt::Key_I);  // "@li" before the caret
    ASSERT_TRUE(composer_->isMentionOpen());
    emit popup->chosen(popup->shown().first());
    EXPECT_EQ(composer_->input()->toPlainText(), QStringLiteral("hello @Li world"));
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
        const QList<ConversationMemberModel> shown = composer_->mentionPopup()->shown();
        ASSERT_EQ(shown.size(), c.typed == "@" ? 2 : 0);
        for (Qt::Key key : c.keys) QTest::keyClick(composer_->input(), key);
        EXPECT_EQ(composer_->isMentionOpen(), c.open);
        EXPECT_EQ(sentTexts() - before, c.sends);
        if (c.picked >= 0) {
            EXPECT_TRUE(composer_->input()->toPlainText().startsWith(
                QLatin1Char('@') + shown[c.picked].displayName()));
            EXPECT_TRUE(chat(kGroup).state().atUserIds.contains(shown[c.picked].userId));
        } else if (c.sends == 0) {
            EXPECT_EQ(composer_->input()->toPlainText(), c.typed);
        }
        if (c.open) EXPECT_EQ(composer_->mentionPopup()->index(), 1);
    }
}

TEST_F(ComposerTest, MentionPickerNeverOpensOutsideGroupsOrAfterAWord) {
    open(kDirect, false);
    type("@");
    QTest::qWait(20);
    EXPECT_FALSE(composer_->isMentionOpen());
    composer_->reset();
    open(kGroup, true);
    type("bob@x");
    QTest::qWait(20);
    EXPECT_FALSE(composer_->isMentionOpen());
}

TEST_F(ComposerTest, ReplyStripNamesTheQuotedMessageOrSaysItIsNotLoaded) {
    chat(kDirect).setReply(999);
    composer_->showState(chat(kDirect).state());
    EXPECT_FALSE(composer_->replyBar()->isHidden());
    EXPECT_EQ(composer_->replyBar()->text(),
              app::tr(QStringLiteral("im.replyQuote"),
                      {app::tr(QStringLiteral("im.messageNotFound"))}));
}

class ChatPageTest : public ImStateFixture {};

TEST_F(ChatPageTest, SwitchingKeepsTheInputForTheSameIdAndClearsItForAnother) {
    ConversationModel a{.id = kDirect, .type = 1, .name = QStringLiteral("Bob")};
    ConversationModel b{.id = kGroup, .type = 2, .name = QStringLiteral("Team"), .memberCount = 3};
    ChatPage page(*container_, a, true);
    page.resize(700, 600);
    page.show();
    EXPECT_EQ(notifications_->currentConversationId, kDirect);
    QTest::keyClicks(page.composer()->input(), QStringLiteral("draft"));

    ConversationModel renamed = a;
    renamed.name = QStringLiteral("Bobby");
    page.setConversation(renamed);
    EXPECT_EQ(page.composer()->input()->toPlainText(), QStringLiteral("draft"));

    page.setConversation(b);
    EXPECT_TRUE(page.composer()->input()->toPlainText().isEmpty());
    EXPECT_EQ(notifications_->currentConversationId, kGroup);
}

}  // namespace
}  // namespace app::testing
