#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "features/auth/pages/login_field.h"
#include "features/auth/pages/login_page.h"
#include "features/contact/pages/contact_triple_layout.h"
#include "features/contact/widgets/action_button.h"
#include "features/contact/widgets/contact_detail_panel.h"
#include "features/contact/widgets/contact_list_item.h"
#include "features/contact/widgets/contact_list_panel.h"
#include "features/contact/widgets/expandable_header.h"
#include "features/im/pages/chat_page.h"
#include "features/im/pages/chat_triple_layout.h"
#include "features/im/widgets/chat_composer.h"
#include "features/im/widgets/message_actions_sheet.h"
#include "features/im/widgets/message_list_view.h"
#include "features/meeting/pages/join_by_code_dialog.h"
#include "features/meeting/pages/meeting_list_page.h"
#include "features/meeting/pages/meeting_password_prompt.h"
#include "features/meeting/pages/meeting_room_page.h"
#include "features/meeting/pages/meeting_room_page_rules.h"
#include "features/meeting/providers/active_meeting.h"
#include "features/meeting/providers/meeting_room_notifier.h"
#include "tests/e2e/meeting_media_flow_test.h"
#include "tests/server/meeting_records.h"
#include "tests/support/test_paths.h"

namespace app::login_testing {
namespace {

using testing_support::waitUntil;

const QString kReviewCode = QStringLiteral("246813579");
const QString kReviewPassword = QStringLiteral("8642");

// Alice in a wide window, every step by keys on the focused widget: Tab and Shift+Tab to move,
// Enter, Space, the menu key and Escape to act; no pointer at all.
class KeyboardFlowTest : public MeetingMediaFlowTest {
protected:
    static QWidget* focused() { return QApplication::focusWidget(); }

    static void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = focused();
        ASSERT_NE(target, nullptr) << "nothing has the keyboard";
        QTest::keyClick(target, k, modifiers);
        QCoreApplication::processEvents();
    }

    static void typeText(const QString& text) {
        ASSERT_NE(focused(), nullptr);
        QTest::keyClicks(focused(), text);
    }

    // Tab (or Shift+Tab) until |wanted| has the keyboard; false when it never comes within |most|
    // steps: the control is out of the Tab order, or something on the way traps the keyboard.
    bool tabTo(const std::function<bool(QWidget*)>& wanted, bool back = false, int most = 400) {
        for (int i = 0; i < most; ++i) {
            QWidget* w = focused();
            if (w && wanted(w)) return true;
            QTest::keyClick(w ? w : window_.get(), back ? Qt::Key_Backtab : Qt::Key_Tab);
            QCoreApplication::processEvents();
        }
        return false;
    }
    bool tabTo(const QWidget* target) {
        return target && tabTo([target](QWidget* w) { return w == target; });
    }
    bool tabToName(const QString& objectName) {
        return tabTo([&](QWidget* w) { return w->objectName() == objectName; });
    }

    void snapshot(const char* name) {
        QCoreApplication::processEvents();
        const QString dir = testing_support::buildPath(QUENLO_SCREENS_DIR);
        QDir().mkpath(dir);
        EXPECT_TRUE(
            window_->grab().save(QStringLiteral("%1/%2.png").arg(dir, QLatin1String(name))));
    }

    void signInByKeys() {
        router(kWide);
        QApplication::setActiveWindow(window_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        LoginPage* page = loginPage();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(waitUntil([&] { return page->isRestored(); }));
        ASSERT_TRUE(tabTo(page->serverField()->lineEdit()));
        key(Qt::Key_A, Qt::ControlModifier);
        typeText(server_->hostWithPort());
        key(Qt::Key_Return);  // on to the user name
        ASSERT_EQ(focused(), page->usernameField()->lineEdit());
        key(Qt::Key_A, Qt::ControlModifier);
        typeText(kAlice);
        ASSERT_TRUE(tabTo(page->passwordField()->lineEdit()));
        typeText(kPassword);
        key(Qt::Key_Return);
        ASSERT_TRUE(reaches("/im"));
        ASSERT_TRUE(waitUntil([&] { return shell() != nullptr; }));
        ASSERT_TRUE(waitUntil([&] { return server_->wsConnectionCount() > 0; }));
    }

    // The side bar's tile of |branch|, by Tab and Enter.
    void goBranch(int branch) {
        SideBarItem* tile = nullptr;
        const auto& branches = shell()->sideBar()->itemBranches();
        for (size_t i = 0; i < branches.size(); ++i)
            if (branches[i] == branch) tile = shell()->sideBar()->items()[i];
        ASSERT_TRUE(tabTo(tile)) << "no way by Tab to the side bar tile of branch " << branch;
        key(Qt::Key_Return);
    }

    // Bob's meeting, in progress, with a password, Alice invited: she joins it as a member, so she
    // may leave it (a host can only end a meeting).
    qint64 addBobsMeeting() {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        testserver::Meeting m;
        m.title = QStringLiteral("键盘评审 Keyboard review");
        m.code = kReviewCode;
        m.hostId = userId("bob");
        m.status = testserver::meeting_status::kInProgress;
        m.startAt = now.addSecs(-600);
        m.endAt = now.addSecs(3600);
        m.actualStartAt = now.addSecs(-300);
        testserver::MeetingMember host;
        host.userId = m.hostId;
        host.role = testserver::meeting_role::kHost;
        host.present = true;
        host.joinedAt = m.actualStartAt;
        m.members = {host};
        m.invitedUserIds = {userId("alice")};
        return server_->meetings().addMeeting(std::move(m), kReviewPassword).id;
    }

    // The list is built anew as its data comes: its rows are found by name each time.
    bool tabToRow(const QString& name) {
        return tabTo([&](QWidget* w) {
            auto* item = qobject_cast<ContactListItem*>(w);
            return item && item->name() == name;
        });
    }

    ContactListItem* row(ContactTripleLayout* layout, const QString& name) {
        for (ContactListItem* i : layout->panel()->content()->findChildren<ContactListItem*>())
            if (i->name() == name && i->isVisible()) return i;
        return nullptr;
    }
};

TEST_F(KeyboardFlowTest, TheWholePathByKeyboardAlone) {
    const qint64 review = addBobsMeeting();
    signInByKeys();
    if (HasFatalFailure()) return;

    // Contacts: a department folded and opened again, then one of its people.
    goBranch(1);
    ASSERT_TRUE(reaches("/contact"));
    ASSERT_TRUE(directoryLoaded());
    auto* contacts = shell()->findChild<ContactTripleLayout*>();
    ASSERT_NE(contacts, nullptr);
    const QString marco = QStringLiteral("Marco Rossi");
    ASSERT_TRUE(waitUntil([&] { return row(contacts, marco) != nullptr; }));
    ASSERT_TRUE(tabToRow(marco));
    // The department's header is the Tab stop above its people.
    ASSERT_TRUE(tabTo([](QWidget* w) { return qobject_cast<ExpandableHeader*>(w) != nullptr; },
                      /*back=*/true));
    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return row(contacts, marco) == nullptr; }));
    snapshot("keyboard_flow_department_folded");
    key(Qt::Key_Space);  // the keyboard stayed on the header
    ASSERT_TRUE(waitUntil([&] { return row(contacts, marco) != nullptr; }));
    ASSERT_TRUE(tabToRow(marco));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return contacts->details() != nullptr; }));
    snapshot("keyboard_flow_contact_details");

    // A chat with him, and a message into it.
    ASSERT_TRUE(tabTo(contacts->details()->sendMessageButton()));
    key(Qt::Key_Return);
    ASSERT_TRUE(reaches("/im"));
    auto* chats = shell()->findChild<ChatTripleLayout*>();
    ASSERT_NE(chats, nullptr);
    ChatPage* chat = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (chat = qobject_cast<ChatPage*>(chats->chat())) != nullptr; }));
    const qint64 conversation = chat->conversation().id;
    ASSERT_TRUE(tabTo(chat->composer()->input()));
    const QString text = QStringLiteral("sent by keyboard");
    typeText(text);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& m : server_->store().messages(conversation))
            if (m.content == text) return true;
        return false;
    }));

    // The bubble's actions from the message list, and Escape to close them.
    ASSERT_TRUE(tabTo(chat->messageList()));
    ASSERT_TRUE(waitUntil([&] { return chat->messageList()->rowCount() > 0; }));
    snapshot("keyboard_flow_bubble_framed");
    key(Qt::Key_Menu);
    MessageActionsSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = window_->findChild<MessageActionsSheet*>()); }));
    EXPECT_TRUE(sheet->isAncestorOf(focused())) << "the sheet opens with the keyboard on it";
    snapshot("keyboard_flow_bubble_actions");
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return window_->findChild<MessageActionsSheet*>() == nullptr; }));

    // Meetings: join by code, the password, then leave.
    goBranch(2);
    ASSERT_TRUE(reaches("/meeting"));
    ASSERT_TRUE(waitUntil([&] {
        auto* page = window_->findChild<MeetingListPage*>();
        return page && page->isVisible();
    }));
    ASSERT_TRUE(tabToName(QStringLiteral("meetingJoinByCode")));
    key(Qt::Key_Return);
    JoinByCodeDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = window_->findChild<JoinByCodeDialog*>()); }));
    ASSERT_EQ(focused(), dialog->codeField());
    typeText(kReviewCode);
    key(Qt::Key_Return);
    MeetingPasswordPrompt* prompt = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (prompt = window_->findChild<MeetingPasswordPrompt*>()); }));
    ASSERT_TRUE(waitUntil([&] { return focused() == prompt->field(); }));
    typeText(kReviewPassword);
    key(Qt::Key_Return);
    MeetingRoomPage* room = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            room = qobject_cast<MeetingRoomPage*>(shell()->meetingRoom());
            if (!room || room->meetingId() != review) return false;
            const MeetingRoomState& s = room->room().state();
            return s.status == RoomStatus::connected && s.room != nullptr;
        },
        std::chrono::seconds(20)));
    EXPECT_EQ(server_->requestCount("POST", QStringLiteral("/meetings/%1/join").arg(review)), 1);
    snapshot("keyboard_flow_meeting_room");

    // The bar's leave button, by Tab and Space as on any Qt button.
    const QString leave = QStringLiteral("ctrl_%1").arg(int(room_page::CtrlButton::leave));
    ASSERT_TRUE(tabToName(leave));
    key(Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] {
        return server_->requestCount("POST", QStringLiteral("/meetings/%1/leave").arg(review)) == 1;
    }));
    ASSERT_TRUE(
        waitUntil([&] { return !container().readState(activeMeetingProvider).has_value(); }));
    snapshot("keyboard_flow_left");
}

}  // namespace
}  // namespace app::login_testing
