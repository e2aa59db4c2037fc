/*
 * Plays two flows that begin in an open chat: calling the other member, and joining a meeting from
 * an invite message. A common base waits for the conversation to be listed, pushes its page, waits
 * for the history and remembers the id, which the search for a message by type then uses. The
 * tests click buttons or emit the message list's signals, then compare the socket frame, the
 * router's current page and the active meeting state with the row of their table. Window width
 * decides whether a meeting opens embedded or as a page.
 */
#include "tests/integration/contact_screens/contact_flow_fixture.h"

#include <QPushButton>

#include "features/im/pages/meeting_password_dialog.h"
#include "features/im/providers/chat_notifier.h"
#include "features/im/widgets/message_list_view.h"
#include "features/meeting/pages/meeting_room_page.h"
#include "features/meeting/providers/active_meeting.h"
#include "features/screens/screens.h"

namespace app::login_testing {
namespace {

using testing_support::waitUntil;

// Opens a listed conversation as a page on the root navigator and waits for its history.
class ChatFlowBase : public ContactFlowTest {
protected:
    // Returns null if the conversation is not listed in time, so callers check the result before
    // using it. Call it before firstOfType(), which reads the conversation remembered here.
    ChatPage* openChat(const QString& name) {
        EXPECT_TRUE(waitUntil([&] { return listedNamed(name).has_value(); }));
        const std::optional<ConversationModel> conv = listedNamed(name);
        if (!conv) return nullptr;
        router().pushPage(screens::chatPage(container(), *conv));
        auto* page = qobject_cast<ChatPage*>(router().currentPage());
        EXPECT_NE(page, nullptr);
        // An empty history never satisfies this wait, so the method suits only conversations that
        // hold messages.
        EXPECT_TRUE(waitUntil([&] {
            const ChatState& s = container().readState(chatProvider(conv->id));
            return !s.isLoading && !s.messages.isEmpty();
        }));
        // Gives the page a turn of the event loop to react to the loaded messages.
        QCoreApplication::processEvents();
        conversationId_ = conv->id;
        return page;
    }

    // Returns a copy of the first match in list order, so it stays usable when the chat's state
    // changes later.
    std::optional<MessageModel> firstOfType(int type) {
        for (const MessageModel& m : container().readState(chatProvider(conversationId_)).messages)
            if (m.type == type) return m;
        return std::nullopt;
    }

    qint64 conversationId_ = 0;
};

// --- calls: the header's buttons and a call record --------------------------------------------

struct CallCase {
    const char* name;
    const char* source;  // a header button's object name, or "record"
    // The type expected in the call.invite frame: 1 from the audio button, 2 from the video button
    // and from the record of a video call.
    int type;
};

class ChatCallFlowTest : public ChatFlowBase, public ::testing::WithParamInterface<CallCase> {};

TEST_P(ChatCallFlowTest, CallsTheOtherMemberWithTheTypeOfWhatWasTapped) {
    signInAt(kNarrow);
    // Alice's chat with Bob holds a video call record.
    ChatPage* page = openChat(QStringLiteral("Bob Li"));
    ASSERT_NE(page, nullptr);
    const CallCase& c = GetParam();
    if (QLatin1String(c.source) == QLatin1String("record")) {
        const auto record = firstOfType(message_type::kCallRecord);
        ASSERT_TRUE(record.has_value());
        // The signal is emitted directly, so the test needs no position of the record's row; what
        // it covers starts at the handler of the signal.
        emit page->messageList()->callTapped(record->id);
    } else {
        auto* button = page->findChild<QToolButton*>(QLatin1String(c.source));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    ASSERT_TRUE(reaches("/call"));
    // The route changes on the client, while the frame has to reach the server, so it is waited
    // for separately.
    const auto invite = frame(QStringLiteral("call.invite"));
    ASSERT_TRUE(invite.has_value());
    EXPECT_EQ(invite->data.value("callee_id").toInteger(), userId("bob"));
    EXPECT_EQ(invite->data.value("type").toInt(), c.type);
}

INSTANTIATE_TEST_SUITE_P(Sources, ChatCallFlowTest,
                         ::testing::Values(CallCase{"videoButton", "videoCallButton", 2},
                                           CallCase{"audioButton", "audioCallButton", 1},
                                           CallCase{"callRecord", "record", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- meeting invites: embedded or a page, password only when the invite says so ---------------

enum class Answer { none, joinEmpty, joinTyped, enterTyped, cancel };

// One invite and the way its password prompt is answered. Answer::none also states that no prompt
// may appear.
struct InviteCase {
    const char* name;
    int width;
    const char* conversation;
    Answer answer;
    bool opens;
    // No value means that no password was asked for, and an empty string that the prompt was
    // confirmed with nothing typed. The two must stay distinct on the way to the meeting.
    std::optional<QString> password;
};

class ChatInviteFlowTest : public ChatFlowBase, public ::testing::WithParamInterface<InviteCase> {};

TEST_P(ChatInviteFlowTest, OpensTheInvitedMeetingWhereTheWidthSays) {
    const InviteCase& c = GetParam();
    signInAt({c.width, 700});
    ChatPage* page = openChat(QString::fromUtf8(c.conversation));
    ASSERT_NE(page, nullptr);
    const auto invite = firstOfType(message_type::kMeetingInvite);
    ASSERT_TRUE(invite.has_value());
    // Kept for comparison: an embedded or cancelled meeting has to leave this very page on top.
    QWidget* before = router().currentPage();
    emit page->messageList()->inviteTapped(invite->id);
    QCoreApplication::processEvents();

    auto* dialog = window_->findChild<MeetingPasswordDialog*>();
    EXPECT_EQ(dialog != nullptr, c.answer != Answer::none);
    if (dialog) {
        // The text starts with a space and has another inside, and both must arrive, so trimming
        // the password would fail the typed cases.
        if (c.answer == Answer::joinTyped || c.answer == Answer::enterTyped)
            QTest::keyClicks(dialog->field(), QStringLiteral(" 12 34"));
        // Return in the field has to submit just as the join button does.
        if (c.answer == Answer::enterTyped)
            QTest::keyClick(dialog->field(), Qt::Key_Return);
        else
            QTest::mouseClick(
                c.answer == Answer::cancel ? dialog->cancelButton() : dialog->joinButton(),
                Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();

    const std::optional<ActiveMeeting>& active = container().readState(activeMeetingProvider);
    auto* room = qobject_cast<MeetingRoomPage*>(router().currentPage());
    if (!c.opens) {
        EXPECT_FALSE(active.has_value());
        EXPECT_EQ(router().currentPage(), before);
        return;
    }
    const qint64 meetingId = invite->inviteMeetingId();
    // The limit is part of the wide side: at 900 the meeting becomes the active meeting state over
    // the unchanged page, at 899 it becomes a page of its own and that state stays empty.
    if (c.width >= 900) {
        ASSERT_TRUE(active.has_value());
        EXPECT_EQ(*active, (ActiveMeeting{.meetingId = meetingId,
                                          .title = invite->inviteTitle(),
                                          .code = invite->inviteCode(),
                                          .password = c.password,
                                          .visible = true}));
        EXPECT_EQ(router().currentPage(), before);
    } else {
        EXPECT_FALSE(active.has_value());
        ASSERT_NE(room, nullptr);
        EXPECT_EQ(room->meetingId(), meetingId);
        EXPECT_EQ(room->title(), invite->inviteTitle());
        EXPECT_EQ(room->code(), invite->inviteCode());
        EXPECT_EQ(room->password(), c.password);
        EXPECT_FALSE(room->isEmbedded());
    }
}

// The project group's invite opens without a prompt and the weekly meeting's asks for a password.
// Widths 900 and 899 test both sides of the limit.
INSTANTIATE_TEST_SUITE_P(
    Invites, ChatInviteFlowTest,
    ::testing::Values(
        InviteCase{"wideEmbeds", 900, "项目组 Project Team", Answer::none, true, std::nullopt},
        InviteCase{"narrowPushesAPage", 899, "项目组 Project Team", Answer::none, true,
                   std::nullopt},
        InviteCase{"emptyPasswordJoins", 899, "周例会", Answer::joinEmpty, true, QString()},
        InviteCase{"typedPasswordAsTyped", 900, "周例会", Answer::joinTyped, true,
                   QStringLiteral(" 12 34")},
        InviteCase{"enterInTheFieldJoins", 899, "周例会", Answer::enterTyped, true,
                   QStringLiteral(" 12 34")},
        InviteCase{"cancelJoinsNothing", 900, "周例会", Answer::cancel, false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace app::login_testing
