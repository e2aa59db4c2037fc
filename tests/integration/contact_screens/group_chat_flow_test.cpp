/*
 * Checks, with a signed-in client against a test server, that the open chat, the conversation list
 * and the page stack still agree after a group is dissolved, left or muted, or the layout is
 * rebuilt. After signing in, each test calls showChat, which records the conversation id that the
 * other helpers look up. In a narrow window the chat is a page on the router; in a wide one it
 * follows the selected conversation, so its closing shows in different places. Results arrive
 * through the event loop, so they are mostly polled with waitUntil.
 */
#include "tests/integration/contact_screens/contact_flow_fixture.h"

#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <functional>

#include "features/im/pages/action_menu.h"
#include "features/im/pages/chat_menu.h"
#include "features/im/pages/chat_triple_layout_selection.h"
#include "features/im/pages/group_settings_mute_toggle.h"
#include "features/im/pages/group_settings_page.h"
#include "features/im/pages/meeting_password_dialog.h"
#include "features/im/providers/chat_notifier.h"
#include "features/im/widgets/chat_composer.h"
#include "features/im/widgets/chat_history_dialog.h"
#include "features/im/widgets/message_actions_sheet.h"
#include "features/im/widgets/message_list_view.h"
#include "features/im/widgets/read_receipt_sheet.h"
#include "features/screens/screens.h"
#include "shared/widgets/confirm_dialog.h"
#include "shared/widgets/dialog_button.h"

namespace app::login_testing {
namespace {

using testing_support::waitUntil;

// showChat finds a conversation by these names, so each must match an entry in alice's list.
const QString kAllHands = QStringLiteral("全体员工 All hands");  // owned by someone else
const QString kProject = QStringLiteral("项目组 Project Team");  // owned by alice
const QString kWeekly = QStringLiteral("周例会");                // a meeting chat, invite with a password

// Has to agree with the width at which the window embeds the chat, because showChat waits for an
// embedded page whenever this is true. A width of exactly 900 counts as wide.
bool isWideSize(QSize size) { return size.width() >= 900; }

// Counts the confirmation dialogs shown on the window whose text holds |text|.
class DialogShowCounter : public QObject {
public:
    // A filter on the application object sees the events of widgets anywhere in the window tree,
    // so the dialog need not exist yet. Only dialogs shown after construction count, and QObject's
    // destructor takes the filter off.
    explicit DialogShowCounter(QString text) : text_(std::move(text)) { qApp->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Show comes each time a widget is made visible, so one dialog shown twice counts twice.
        // The label is read at that moment, so its text must be set before the dialog is shown.
        if (event->type() == QEvent::Show) {
            if (auto* dialog = qobject_cast<ConfirmDialog*>(watched)) {
                auto* content = dialog->findChild<QLabel*>(QStringLiteral("dialogContent"));
                if (content && content->text().contains(text_)) ++count;
            }
        }
        // The base class returns false, so the event goes on to its target: the counter only
        // watches.
        return QObject::eventFilter(watched, event);
    }

private:
    QString text_;
};

// A group chat opened the way the window's width opens it: a page of its own when narrow, the
// wide layout's embedded chat when wide.
class GroupChatFlowTest : public ContactFlowTest {
protected:
    // Returns the page with its messages loaded, or null when the name is not listed or no page
    // appears. It returns a value, so gtest's ASSERT macros cannot be used here; callers have to
    // check the result for null themselves.
    ChatPage* showChat(const QString& name) {
        EXPECT_TRUE(waitUntil([&] { return listedNamed(name).has_value(); }));
        const std::optional<ConversationModel> conv = listedNamed(name);
        if (!conv) return nullptr;
        // Must be set before the wait below, since embeddedChat compares pages with this id.
        conversationId_ = conv->id;
        ChatPage* page = nullptr;
        if (isWideSize(window_->size())) {
            container().read(selectedConvProvider).select(*conv);
            // The result of the wait is dropped on purpose: on a timeout page is still null, and
            // the expectation after the branches reports it.
            waitUntil([&] { return (page = embeddedChat()) != nullptr; });
        } else {
            // A pushed page is the current one at once, so this branch needs no wait.
            router().pushPage(screens::chatPage(container(), *conv));
            page = qobject_cast<ChatPage*>(router().currentPage());
        }
        EXPECT_NE(page, nullptr);
        // A conversation without messages never meets this condition, so the tests can only use
        // ones that have at least one.
        EXPECT_TRUE(waitUntil([&] {
            const ChatState& s = container().readState(chatProvider(conv->id));
            return !s.isLoading && !s.messages.isEmpty();
        }));
        QCoreApplication::processEvents();
        return page;
    }

    // Checks the id as well as visibility, so a page still showing an earlier selection is not
    // taken for the new one. Null means not there yet, which lets showChat poll it.
    ChatPage* embeddedChat() {
        for (ChatPage* page : shell()->findChildren<ChatPage*>())
            if (page->isEmbedded() && page->isVisible() && page->conversation().id == conversationId_)
                return page;
        return nullptr;
    }

    // Sends the menu's own signal instead of clicking an entry, so the position of the entries
    // does not matter. A failed ASSERT here leaves only this function; the caller carries on.
    static void choose(ChatPage* page, ChatMenuItem item) {
        page->showChatMenu();
        // Menus from earlier calls may still be children of the page. The newest child comes last,
        // hence last() below.
        const QList<ActionMenu*> menus = page->findChildren<ActionMenu*>(QStringLiteral("chatMenu"));
        ASSERT_FALSE(menus.isEmpty());
        emit menus.last()->chosen(chatMenuValue(item));
        menus.last()->close();
        QCoreApplication::processEvents();
    }

    // Works at both widths, because the settings are a page on the router even when the chat is
    // embedded. The wait matters: the buttons and the mute toggle are used right after it.
    GroupSettingsPage* openSettings(ChatPage* page) {
        choose(page, ChatMenuItem::Settings);
        auto* settings = qobject_cast<GroupSettingsPage*>(router().currentPage());
        EXPECT_NE(settings, nullptr);
        if (settings) EXPECT_TRUE(waitUntil([&] { return !settings->isLoading(); }));
        return settings;
    }

    // Skips hidden dialogs, as a closed one can remain in the tree until it is deleted. Null means
    // no match yet, so tests poll this before they click.
    ConfirmDialog* openConfirm(const QString& text) {
        for (ConfirmDialog* d : window_->findChildren<ConfirmDialog*>()) {
            auto* content = d->findChild<QLabel*>(QStringLiteral("dialogContent"));
            if (d->isVisible() && content && content->text().contains(text)) return d;
        }
        return nullptr;
    }

    // Another member's dissolve as the server makes it: the group goes and every member is told.
    void dissolveElsewhere() {
        // The group leaves the store before the event is pushed, so a client that asks the server
        // on hearing it already finds the group gone.
        ASSERT_TRUE(server_->store().removeConversation(conversationId_));
        server_->pushEvent(userId("alice"), QStringLiteral("notify.conversation_updated"),
                           QJsonObject{{"conversation_id", conversationId_}, {"action", "dissolved"}});
    }

    // The pointer looks into the provider's own list. Use it at once and do not keep it while
    // events run, as a change of the list can leave it dangling.
    const ConversationModel* listEntry() {
        for (const ConversationModel& c : container().readState(conversationListProvider).list)
            if (c.id == conversationId_) return &c;
        return nullptr;
    }

    // Set by showChat and 0 before it, so the helpers that search by it are of use only after that
    // call.
    qint64 conversationId_ = 0;
};

// --- a group dissolved while another page covers its chat ---------------------------------------

struct CoverCase {
    // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    QSize size;
    bool settings;  // the chat's own group settings over it
    bool other;     // then a page of something else on top (a call, a viewer)
};

// WithParamInterface adds the parameter alone; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class DissolvedUnderCoverTest : public GroupChatFlowTest,
                                public ::testing::WithParamInterface<CoverCase> {};

// In the fullest case the router holds base, chat, settings and other. Confirming the notice must
// take out the two in the middle and leave base and other, so that a single pop lands on base.
TEST_P(DissolvedUnderCoverTest, AfterTheNoticeTheChatAndItsPagesCloseAndBackSkipsThem) {
    const CoverCase& c = GetParam();
    signInAt(c.size);
    // Taken before the chat opens: this is the page that Back has to reach in the end.
    QWidget* base = router().currentPage();
    // A QPointer turns null when its page is destroyed, which is how the test sees a page close
    // without touching a dead object.
    QPointer<ChatPage> chat = showChat(kAllHands);
    ASSERT_TRUE(chat);
    QPointer<GroupSettingsPage> settings;
    if (c.settings) settings = openSettings(chat);
    QPointer<QWidget> other;
    if (c.other) {
        other = new QLabel(QStringLiteral("something else"));
        router().pushPage(other);
        QCoreApplication::processEvents();
    }

    dissolveElsewhere();
    const QString notice = app::tr(QStringLiteral("im.groupDissolved"));
    ASSERT_TRUE(waitUntil([&] { return openConfirm(notice) != nullptr; }));
    QTest::mouseClick(openConfirm(notice)->confirmButton(), Qt::LeftButton);
    // The user's next press comes once the notice has done what it does.
    QTest::qWait(100);

    // In the case without settings the pointer was null from the start, so this passes at once.
    EXPECT_TRUE(waitUntil([&] { return settings.isNull(); })) << "the dead group's settings stay";
    if (c.other) {
        EXPECT_EQ(router().currentPage(), other) << "a page of something else stays on top";
        router().pop();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(router().currentPage(), base) << "Back returns to the dead chat";
    // The wide chat was never pushed, so its closing shows in the cleared selection. In the narrow
    // window the page itself must be destroyed, with only base left on the router.
    if (isWideSize(c.size)) {
        EXPECT_FALSE(container().readState(selectedConvProvider).has_value());
    } else {
        EXPECT_TRUE(waitUntil([&] { return chat.isNull(); }));
        EXPECT_FALSE(router().canPop());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Covers, DissolvedUnderCoverTest,
    ::testing::Values(CoverCase{"narrowUnderItsSettings", kNarrow, true, false},
                      CoverCase{"narrowUnderAnotherPage", kNarrow, false, true},
                      CoverCase{"narrowUnderSettingsAndAnotherPage", kNarrow, true, true},
                      CoverCase{"wideUnderItsSettings", kWide, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the user's own dissolve and mute-all through group settings ---------------------------------

class GroupSettingsFlowTest : public GroupChatFlowTest, public ::testing::WithParamInterface<QSize> {};

TEST_P(GroupSettingsFlowTest, TheOwnersOwnDissolveShowsNoDissolvedNotice) {
    signInAt(GetParam());
    ChatPage* chat = showChat(kProject);
    ASSERT_NE(chat, nullptr);
    GroupSettingsPage* settings = openSettings(chat);
    ASSERT_NE(settings, nullptr);
    // Installed before the first click, so it also catches a notice that opens and closes between
    // two polls.
    DialogShowCounter notices(app::tr(QStringLiteral("im.groupDissolved")));

    // The same button serves both roles: for a group the user owns it asks to dissolve, for
    // another it asks to leave, as the cases of the next test show.
    QTest::mouseClick(settings->leaveButton(), Qt::LeftButton);
    const QString question = app::tr(QStringLiteral("im.dissolveConfirm"), {kProject});
    ASSERT_TRUE(waitUntil([&] { return openConfirm(question) != nullptr; }));
    QTest::mouseClick(openConfirm(question)->confirmButton(), Qt::LeftButton);

    ASSERT_TRUE(waitUntil([&] { return server_->store().conversation(conversationId_) == nullptr; }));
    // Waits for the client to finish, not just the server: the entry is gone from the list and no
    // page is left above the base. Only then does a notice count of 0 mean something.
    ASSERT_TRUE(waitUntil([&] { return listEntry() == nullptr && !router().canPop(); }));
    EXPECT_EQ(notices.count, 0) << "the user was told of the dissolve they just made";
}

// The settings page that sent the request is popped before the answer comes, so closing the chat
// must not depend on that page being there. Both groups run in one session, and each chat has to
// close before the next opens.
TEST_P(GroupSettingsFlowTest, AnOwnDissolveOrLeaveAnsweredAfterBackStillClosesTheChat) {
    struct Case {
        const char* what;
        QString group;
        // A route pattern with {id} in place of the number; the server's script and its request
        // count are both looked up by it.
        const char* path;
        const char* question;
    };
    const Case cases[] = {
        {"dissolve", kProject, "/conversations/{id}", "im.dissolveConfirm"},
        {"leave", kAllHands, "/conversations/{id}/members/me", "im.leaveConfirm"},
    };
    signInAt(GetParam());
    QWidget* base = router().currentPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<ChatPage> chat = showChat(c.group);
        ASSERT_TRUE(chat);
        GroupSettingsPage* settings = openSettings(chat);
        ASSERT_NE(settings, nullptr);
        DialogShowCounter notices(app::tr(QStringLiteral("im.groupDissolved")));
        // Holds the answer for 800 ms, so that Back can come between the request and its answer.
        // It has to be in place before the click that sends the request.
        server_->script("DELETE", c.path, testserver::Script::delay(800));
        const int before = server_->requestCount("DELETE", c.path);

        QTest::mouseClick(settings->leaveButton(), Qt::LeftButton);
        const QString question = app::tr(QString::fromLatin1(c.question), {c.group});
        ASSERT_TRUE(waitUntil([&] { return openConfirm(question) != nullptr; }));
        QTest::mouseClick(openConfirm(question)->confirmButton(), Qt::LeftButton);
        // Back must not come before the request has reached the server, or the test would check a
        // different order of events.
        ASSERT_TRUE(waitUntil([&] { return server_->requestCount("DELETE", c.path) > before; }));
        // Back while the server works on it.
        router().pop();
        QCoreApplication::processEvents();

        EXPECT_TRUE(waitUntil([&] { return listEntry() == nullptr; }));
        if (isWideSize(GetParam())) {
            EXPECT_TRUE(waitUntil([&] { return !container().readState(selectedConvProvider).has_value(); }))
                << "the chat of a group no longer the user's stays open";
        } else {
            // The pop above removed only the settings page. The chat page beneath it has to go
            // because of the late answer.
            EXPECT_TRUE(waitUntil([&] { return chat.isNull(); }))
                << "the chat of a group no longer the user's stays open";
            EXPECT_EQ(router().currentPage(), base);
        }
        EXPECT_EQ(notices.count, 0) << "the user was told of what they just did";
    }
}

TEST_P(GroupSettingsFlowTest, MuteAllReachesTheOpenChatAndTheListAtOnce) {
    signInAt(GetParam());
    ChatPage* chat = showChat(kProject);
    ASSERT_NE(chat, nullptr);
    // Fetched once and kept through both rounds: the chat is never reopened, so a change in this
    // field shows that the new state reached the open page.
    QPlainTextEdit* input = chat->composer()->input();
    ASSERT_TRUE(input->isEnabled());

    // The first click must turn muting on, which fits the input being enabled at the start; the
    // second turns it off again.
    for (const bool muted : {true, false}) {
        SCOPED_TRACE(muted ? "on" : "off");
        GroupSettingsPage* settings = openSettings(chat);
        ASSERT_NE(settings, nullptr);
        ASSERT_NE(settings->muteToggle(), nullptr);
        QTest::mouseClick(settings->muteToggle(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return settings->muteAll() == muted; }));
        ASSERT_NE(listEntry(), nullptr);
        // Read without another wait, because the list has to change together with the settings
        // page, not at some later refresh.
        EXPECT_EQ(listEntry()->muteAll, muted ? 1 : 0) << "the list keeps the old mute state";
        router().pop();
        QCoreApplication::processEvents();
        EXPECT_EQ(input->isEnabled(), !muted) << "the owner is not exempt, and the chat follows";
        EXPECT_EQ(input->placeholderText(),
                  muted ? app::tr(QStringLiteral("im.mutedAllHint")) : QString());
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, GroupSettingsFlowTest, ::testing::Values(kNarrow, kWide),
                         [](const auto& info) {
                             return std::string(isWideSize(info.param) ? "wide" : "narrow");
                         });

// --- the embedded chat's dialogs go with it when the layout is rebuilt -------------------------

struct DialogCase {
    const char* name;
    QString conversation;
    std::function<void(ChatPage*)> open;
    // Searches from the window, not the chat page, because it is called again after that page has
    // been destroyed.
    std::function<QWidget*(QWidget* window)> find;
};

// Returns a plain QWidget whatever T is, so that each instantiation fits DialogCase::find.
template <typename T>
QWidget* visibleChild(QWidget* window) {
    for (T* w : window->findChildren<T*>())
        if (w->isVisible()) return w;
    return nullptr;
}

// Returns a copy, which stays valid if the chat's state changes afterwards.
std::optional<MessageModel> firstMessage(const ChatState& state, int type) {
    for (const MessageModel& m : state.messages)
        if (m.type == type) return m;
    return std::nullopt;
}

TEST_F(GroupChatFlowTest, EveryDialogOfTheEmbeddedChatClosesWhenTheLayoutIsRebuilt) {
    // Reads conversationId_ when called, so it follows whichever chat showChat opened last. The
    // cases can therefore be built before sign-in.
    const auto state = [this] { return container().readState(chatProvider(conversationId_)); };
    const std::vector<DialogCase> cases{
        {"delete conversation", kProject, [](ChatPage* p) { choose(p, ChatMenuItem::Delete); },
         visibleChild<ConfirmDialog>},
        {"chat history", kProject, [](ChatPage* p) { choose(p, ChatMenuItem::History); },
         visibleChild<ChatHistoryDialog>},
        {"meeting password", kWeekly,
         [&](ChatPage* p) {
             // A failed ASSERT leaves only this lambda; the loop then stops at its own check that
             // the dialog opened.
             const auto invite = firstMessage(state(), message_type::kMeetingInvite);
             ASSERT_TRUE(invite.has_value());
             emit p->messageList()->inviteTapped(invite->id);
         },
         visibleChild<MeetingPasswordDialog>},
        {"message actions", kProject,
         [&](ChatPage* p) { emit p->messageList()->longPressed(state().messages.last().id, QPoint()); },
         visibleChild<MessageActionsSheet>},
        {"read receipts", kProject,
         [&](ChatPage* p) { emit p->messageList()->readLabelTapped(state().messages.last().id); },
         visibleChild<ReadReceiptSheet>},
        {"file picker", kProject,
         [](ChatPage* p) { QTest::mouseClick(p->composer()->fileButton(), Qt::LeftButton); },
         visibleChild<QFileDialog>},
    };
    signInAt(kWide);
    for (const DialogCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Changes nothing in the first round; later it undoes the narrow size the round before
        // ended with.
        window_->resize(kWide);
        QPointer<ChatPage> chat = showChat(c.conversation);
        ASSERT_TRUE(chat);
        c.open(chat);
        QCoreApplication::processEvents();
        // The dialog may be deleted or just hidden when the chat goes. The QPointer lets the wait
        // below accept either.
        QPointer<QWidget> dialog = c.find(window_.get());
        ASSERT_TRUE(dialog) << "the dialog did not open";

        window_->resize(kNarrow);
        ASSERT_TRUE(waitUntil([&] { return chat.isNull(); })) << "the layout was not rebuilt";
        EXPECT_TRUE(waitUntil([&] { return dialog.isNull() || !dialog->isVisible(); }))
            << "the dialog stays open for a chat that is gone";
        // Also catches a second dialog of the same kind, which the pointer to the first would
        // miss.
        EXPECT_EQ(c.find(window_.get()), nullptr);
        // Starts the next round with nothing selected, even where it opens the same conversation
        // again.
        container().read(selectedConvProvider).clear();
    }
    // Closing the delete question along with the chat must not count as a yes, so no delete
    // request may have been sent.
    EXPECT_EQ(server_->requestCount("DELETE", "/conversations/{id}/for-me"), 0);
}

}  // namespace
}  // namespace app::login_testing
