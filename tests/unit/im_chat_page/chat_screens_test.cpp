/*
 * Puts the chat widgets into chosen states and saves each as a picture, then compares pixels to
 * check that the keyboard focus can be seen. The fixture fills the fake remote with members and
 * messages; a page built on the shared container loads them, and a test reads the result only
 * after the page has settled. Tests that need the focus activate the window first, because Qt
 * gives no widget the focus in an inactive one.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "engine/storage/preference_store.h"
#include "features/im/pages/action_menu.h"
#include "features/im/pages/chat_menu.h"
#include "features/im/pages/chat_page.h"
#include "features/im/widgets/chat_composer.h"
#include "features/im/widgets/chat_history_dialog.h"
#include "features/im/widgets/message_actions.h"
#include "features/im/widgets/message_actions_sheet.h"
#include "features/im/widgets/read_receipt_sheet.h"
#include "tests/support/await.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"
#include "tests/unit/im_state/im_state_fixture.h"

namespace app::testing {
namespace {

using testing_support::await;
using testing_support::waitUntil;

constexpr qint64 kDirect = 401;
constexpr qint64 kGroup = 402;
constexpr qint64 kMeeting = 403;

// The chat screen in its forms and states, drawn with the Chinese built-in texts.
class ChatScreens : public ImStateFixture {
protected:
    // Runs once before the first test of the suite, so every test shares this setup. The texts are
    // read from the source tree and the pictures go to the build tree.
    static void SetUpTestSuite() {
        testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR),
                                      testing_support::buildPath(QUENLO_SCREENS_DIR));
    }
    static void TearDownTestSuite() { testing_support::tearDownScreens(); }
    // The base runs first, since the lines below write into its remote_. The members differ on
    // purpose: one has a department, and one has only a nickname and is the owner, so the pictures
    // show more than one form of name.
    void SetUp() override {
        ImStateFixture::SetUp();
        ConversationMemberModel me;
        me.userId = kMe;
        me.userName = QStringLiteral("我");
        ConversationMemberModel bob;
        bob.userId = kBob;
        bob.userName = QStringLiteral("李明");
        bob.deptName = QStringLiteral("研发部");
        ConversationMemberModel li;
        li.userId = 30;
        li.nickname = QStringLiteral("王芳");
        li.role = member_role::kOwner;
        remote_->members = {me, bob, li};
        remote_->receiptsEnabled = true;
    }

    // grab() also draws a widget that was never shown, so menus and sheets can be passed as they
    // are. The events and the short wait let pending layout and painting finish first. A failed
    // ASSERT leaves only this helper, and the test goes on with its next picture.
    static void save(QWidget& widget, const char* name) {
        QCoreApplication::processEvents();
        QTest::qWait(30);
        const QString path =
            testing_support::buildPath(QUENLO_SCREENS_DIR "/%1.png").arg(QLatin1String(name));
        ASSERT_TRUE(widget.grab().save(path)) << path.toStdString();
    }

    // Gives the conversation ids 1000 to 1005 from Bob and then 1006 and 1007 from me, so both
    // sides of the chat are drawn. Call it before the page loads.
    void fill(qint64 conversationId) {
        remote_->addHistory(conversationId, 1000, 6, kBob);
        remote_->addHistory(conversationId, 1006, 2, kMe);
    }
};

TEST_F(ChatScreens, PageAndEmbeddedForms) {
    fill(kDirect);
    fill(kGroup);
    // Types 1, 2 and 3 are the direct, group and meeting chats. The meeting gets no fill(), so
    // this test adds no messages to it.
    const struct {
        const char* file;
        ConversationModel c;
        bool embedded;
    } cases[] = {
        {"chat_page_direct", {.id = kDirect, .type = 1, .name = QStringLiteral("李明")}, false},
        {"chat_embedded_direct", {.id = kDirect, .type = 1, .name = QStringLiteral("李明")}, true},
        {"chat_page_group_mentioned",
         {.id = kGroup, .type = 2, .name = QStringLiteral("产品组"), .memberCount = 3,
          .hasAt = true},
         false},
        {"chat_embedded_meeting",
         {.id = kMeeting, .type = 3, .name = QStringLiteral("周会"), .memberCount = 5,
          .meetingId = 77},
         true},
        {"chat_group_muted",
         {.id = kGroup, .type = 2, .name = QStringLiteral("产品组"), .muteAll = 1,
          .memberCount = 3},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ChatPage page(*container_, c.c, c.embedded);
        page.resize(720, 640);
        page.show();
        // The page loads its messages after it is built; a picture taken straight after show()
        // could miss them.
        settle();
        save(page, c.file);
    }
}

TEST_F(ChatScreens, ErrorStatesAndReplyStrip) {
    // Set before the page exists and with no history added, so the very first load fails and there
    // are no messages to show beside the error.
    remote_->failHistory = 10;
    {
        ChatPage page(*container_, {.id = kDirect, .type = 1, .name = QStringLiteral("李明")}, true);
        page.resize(720, 520);
        page.show();
        settle();
        save(page, "chat_error_full");
    }
    // The group has to load once without failure: the strip is meant to appear over messages that
    // are already there.
    remote_->failHistory = 0;
    fill(kGroup);
    ChatPage page(*container_,
                  {.id = kGroup, .type = 2, .name = QStringLiteral("产品组"), .memberCount = 3},
                  true);
    page.resize(720, 560);
    page.show();
    settle();
    // 1003 is one of Bob's messages from fill(), so the strip has a loaded message to quote. The
    // reply is set on the shared chat, not on the page, which follows its state.
    chat(kGroup).setReply(1003);
    remote_->failHistory = 10;
    await(chat(kGroup).load());
    settle();
    save(page, "chat_error_strip_reply");

    // The mention picker above the input.
    page.composer()->input()->setFocus();
    // The blank before the @ matters, because an @ straight after a word does not open the picker.
    // The members may arrive later, hence the wait.
    page.composer()->input()->insertPlainText(QStringLiteral("你好 @"));
    ASSERT_TRUE(waitUntil([&] { return page.composer()->isMentionOpen(); }));
    save(page, "chat_composer_mention");
}

TEST_F(ChatScreens, MenusSheetsAndDialogs) {
    QWidget host;
    host.resize(720, 640);
    host.show();

    ActionMenu chatMenu;
    addChatMenuEntries(chatMenu, chatMenuItems({.type = 2}));
    chatMenu.adjustSize();
    save(chatMenu, "chat_menu");

    MessageModel mine;
    mine.type = message_type::kText;
    mine.senderId = kMe;
    ActionMenu messageMenu;
    // The entries keep the order contextMenu() returns, and label, value and danger mark all come
    // from the same action, so they cannot drift apart.
    for (MessageAction a :
         message_actions::contextMenu(mine, true, QDateTime::currentDateTimeUtc()))
        messageMenu.addEntry({}, message_actions::label(a), message_actions::value(a),
                             message_actions::isDanger(a));
    messageMenu.adjustSize();
    save(messageMenu, "chat_message_menu");

    MessageModel file;
    file.type = message_type::kFile;
    file.fileUrl = QStringLiteral("/f/a.pdf");
    MessageActionsSheet sheet(message_actions::sheet(file, true, QDateTime::currentDateTimeUtc()));
    sheet.setFixedWidth(MessageActionsSheet::kWidth);
    sheet.adjustSize();
    save(sheet, "chat_action_sheet");

    ConversationMemberModel a;
    a.userName = QStringLiteral("李明");
    a.deptName = QStringLiteral("研发部");
    ConversationMemberModel b;
    b.nickname = QStringLiteral("王芳");
    ReadReceiptSheet readers(QStringLiteral("明天上午十点开会"), {a}, {b}, &host);
    // Taken off the host, the sheet is a widget of its own, and the fixed width alone decides how
    // wide the picture is.
    readers.setParent(nullptr);
    readers.setFixedWidth(ReadReceiptSheet::kWidth);
    save(readers, "chat_readers_sheet");

    QList<MessageModel> messages;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 6; ++i) {
        MessageModel m;
        m.id = i + 1;
        m.senderName = i % 2 ? QStringLiteral("李明") : QStringLiteral("王芳");
        // The last message is ninety copies of one character, far longer than the others, to show
        // how a row copes with long text.
        m.content = i == 5 ? QString(90, QChar(0x6587)) : QStringLiteral("消息 %1").arg(i + 1);
        // The first three messages fall a day before the rest, which gives the list two days to
        // separate. Within a day the times rise by a minute with the id.
        m.createdAt = now.addDays(i < 3 ? -1 : 0).addSecs(i * 60).toUTC();
        messages.append(m);
    }
    ChatHistoryDialog history([messages] { return MessageList::fromList(messages); });
    save(history, "chat_history_dialog");
    // None of the names or texts above contains this query, so the list becomes empty and its
    // no-match text is drawn.
    history.setQuery(QStringLiteral("没有"));
    save(history, "chat_history_dialog_nomatch");
}

// The chat's own buttons are styled by style sheets, which paint no focus: each still shows
// that it has the keyboard, so Tab through the page is never blind.
TEST_F(ChatScreens, EveryButtonOfThePageShowsTheKeyboardFocus) {
    fill(kDirect);
    ChatPage page(*container_, {.id = kDirect, .type = 1, .name = QStringLiteral("李明")}, false);
    page.resize(720, 640);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    settle();
    // A disabled button cannot take the focus, so without text the last name in the list would
    // fail at hasFocus().
    page.composer()->input()->insertPlainText(QStringLiteral("你好"));  // the send button is on
    for (const char* name : {"backButton", "videoCallButton", "audioCallButton", "moreButton",
                             "screenshotButton", "fileButton", "sendButton"}) {
        SCOPED_TRACE(name);
        auto* button = page.findChild<QAbstractButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr);
        // Each round starts with the focus in the input, so the first picture surely shows the
        // button without it. The Tab reason counts as well, since a widget may mark only focus
        // that came from the keyboard.
        page.composer()->input()->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        const QImage unfocused = button->grab().toImage();
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(button->hasFocus());
        QCoreApplication::processEvents();
        EXPECT_NE(button->grab().toImage(), unfocused);
    }
}

// Under the app's theme, whose plain buttons are raised and blue: only the row with the keyboard
// stands out, so the row that looks chosen is the one Enter picks.
TEST_F(ChatScreens, ActionSheetMarksOnlyTheFocusedRow) {
    MessageModel file;
    file.type = message_type::kFile;
    file.fileUrl = QStringLiteral("/f/a.pdf");
    file.senderId = kMe;
    MessageActionsSheet sheet(message_actions::sheet(file, true, QDateTime::currentDateTimeUtc()));
    sheet.setFixedWidth(MessageActionsSheet::kWidth);
    sheet.adjustSize();
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    const QList<QPushButton*> rows = sheet.findChildren<QPushButton*>();
    // With no rows found, the loops below would check nothing and the test would pass.
    ASSERT_GE(rows.size(), 3);
    // Every row is checked under every focus: three rows give nine checks, three for the grey row
    // and six for white ones. A mark left behind on the previous row is caught too.
    for (QPushButton* focused : rows) {
        focused->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        const QImage shot = sheet.grab().toImage();
        for (QPushButton* row : rows) {
            // Near the row's right end, clear of its text.
            const QPoint at = row->geometry().topRight() + QPoint(-4, row->height() / 2);
            // The point is in logical pixels and the picture in device pixels: at a ratio of 2,
            // (295, 24) is read at (590, 48).
            const QColor seen = shot.pixelColor(at * shot.devicePixelRatio());
            // QColor ignores the alpha of a plain RGB number and makes it opaque, so these
            // constants compare equal to a solid pixel.
            EXPECT_EQ(seen, QColor(row == focused ? 0xE9ECEF : 0xFFFFFF).toRgb())
                << row->objectName().toStdString() << " with "
                << focused->objectName().toStdString() << " focused: " << seen.name().toStdString();
        }
    }
}

}  // namespace
}  // namespace app::testing
