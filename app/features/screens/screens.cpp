/*
 * Creates the screens of the features behind plain functions that return QWidget, so callers need
 * none of the page classes. The builders pass no parent: the caller has to place the widget or
 * take care of deleting it. The remaining functions act by themselves: showProfileSheet() pushes
 * its page on the root router, startCall() hands over to the call controller, and the two
 * coroutines wait for a dialog flow to end.
 */
#include "features/screens/screens.h"

#include <QPointer>
#include <QVBoxLayout>
#include <chrono>

#include "core/navigation/root_navigator.h"
#include "engine/router/router.h"
#include "engine/state/provider_container.h"
#include "features/call/providers/call_controller.h"
#include "features/contact/pages/contact_page.h"
#include "features/contact/pages/contact_triple_layout.h"
#include "features/im/models/conversation_model.h"
#include "features/im/pages/chat_page.h"
#include "features/im/models/conversation_model.h"
#include "features/im/pages/chat_page.h"
#include "features/im/pages/chat_triple_layout.h"
#include "features/im/pages/create_conversation_page.h"
#include "features/im/pages/group_settings_page.h"
#include "features/im/pages/im_page.h"
#include "features/profile/pages/change_password_page.h"
#include "features/profile/pages/lock_page.h"
#include "features/profile/pages/notification_settings_page.h"
#include "features/profile/pages/lock_pin_dialog.h"
#include "features/meeting/pages/recording_list_page.h"
#include "features/meeting/pages/meeting_list_page.h"
#include "features/meeting/widgets/scheduling/create_meeting_form.h"
#include "features/meeting/widgets/scheduling/join_meeting_form.h"
#include "features/meeting/pages/meeting_room_page.h"
#include "features/profile/services/chat_history_clearing.h"
#include "features/profile/pages/device_test_page.h"
#include "features/profile/pages/profile_edit_page.h"
#include "features/profile/pages/profile_page.h"
#include "features/profile/pages/profile_sheet_content.h"

namespace app::screens {

namespace {

// Used for both fading in and fading out.
constexpr std::chrono::milliseconds kProfileSheetFade{250};

}  // namespace

QWidget* imPage(engine::ProviderContainer& container) {
    return new ImPage(container);
}

QWidget* contactPage(engine::ProviderContainer& container) {
    return new ContactPage(container);
}

QWidget* meetingListPage(engine::ProviderContainer& container) {
    return new MeetingListPage(container);
}

QWidget* profilePage(engine::ProviderContainer& container) {
    return new ProfilePage(container);
}

QWidget* lockPage(engine::ProviderContainer& container) {
    return new LockPage(container);
}

QWidget* chatTripleLayout(engine::ProviderContainer& container) {
    return new ChatTripleLayout(container);
}

QWidget* newConversationPage(engine::ProviderContainer& container) {
    return new CreateConversationPage(container);
}

QWidget* contactTripleLayout(engine::ProviderContainer& container) {
    return new ContactTripleLayout(container);
}

QWidget* meetingRoomPage(engine::ProviderContainer& container, qint64 meetingId,
                         const QString& title, const QString& code,
                         const std::optional<QString>& password, bool embedded) {
    return new MeetingRoomPage(container, meetingId, title, code, password, embedded);
}

QWidget* chatPage(engine::ProviderContainer& container, const ConversationModel& conversation) {
    // The false stands for "not embedded".
    return new ChatPage(container, conversation, false);
}

QWidget* joinMeetingForm(engine::ProviderContainer& container, JoinMeetingCallback onJoin) {
    // The callback arrives by value and is moved on, which spares a second copy of whatever it
    // captured.
    return new JoinMeetingForm(container, std::move(onJoin));
}

QWidget* createMeetingForm(engine::ProviderContainer& container, std::function<void()> onCancel,
                           std::function<void()> onCreated) {
    return new CreateMeetingForm(container, std::move(onCancel), std::move(onCreated));
}

// The sheet needs its close callback at construction, while the callback needs the sheet. Both are
// tied through a shared slot that is empty at first and filled once the sheet exists.
void showProfileSheet(engine::ProviderContainer& container) {
    engine::Router* router = mountedRootRouter();
    // Leaves before anything is created, so without a mounted router the call does nothing.
    if (!router) return;
    // The callback may outlive the router, so it holds a guarded pointer and not the plain one.
    QPointer<engine::Router> guard(router);
    // Shared, because the lambda copies what it captures: a plain QPointer would be copied while
    // still empty and never learn of the sheet. The inner QPointer becomes null when the sheet is
    // deleted.
    auto shown = std::make_shared<QPointer<QWidget>>();
    // Closing pops the sheet itself, and only while it is the page on top.
    auto close = [guard, shown] {
        if (guard && *shown && guard->currentPage() == shown->data()) guard->pop();
    };
    // If close is called while the constructor still runs, the slot is empty and nothing is
    // popped. The same check makes a second call harmless to the page below once the sheet has
    // gone.
    auto* sheet = new ProfileSheetContent(container, close);
    *shown = sheet;
    // Nothing waits for the sheet to close.
    router->pushPage(sheet, engine::Transition::fade(kProfileSheetFade, kProfileSheetFade));
    // After the push, when the sheet has its place on the router, so that key presses go to it and
    // not to the page underneath.
    sheet->setFocus();
}

QWidget* groupSettingsPage(engine::ProviderContainer& container, const ConversationModel& conversation) {
    return new GroupSettingsPage(container, conversation);
}

void startCall(engine::ProviderContainer& container, const QString& peerAvatarUrl, qint64 peerId,
               const QString& peerName, int callType) {
    // The arguments pass through unchanged and no result comes back, so a caller can't tell from
    // this call whether the call was set up.
    container.read(callControllerProvider).startCall(peerAvatarUrl, peerId, peerName, callType);
}

QWidget* profileEditPage(engine::ProviderContainer& container) {
    return new ProfileEditPage(container);
}

// The last parameter has no name because it is not read; both values build the same page.
QWidget* recordingListPage(engine::ProviderContainer& container, bool mine, bool) {
    return new RecordingListPage(container, mine);
}

// The page is given the system environment in place of the container, which is accepted only to
// match the other builders.
QWidget* deviceTestPage(engine::ProviderContainer&) {
    return new DeviceTestPage(DeviceTestPage::systemEnvironment());
}

QWidget* notificationSettingsPage(engine::ProviderContainer& container) {
    return new NotificationSettingsPage(container);
}

QWidget* changePasswordPage(engine::ProviderContainer& container) {
    return new ChangePasswordPage(container);
}

// The coroutine keeps the bare pointer across the wait, so the context widget has to live until
// the dialog flow has ended or be tracked by the function called here.
QCoro::Task<void> showLockPinDialog(QWidget* context, engine::ProviderContainer&) {
    co_await runLockPinDialog(context);
}

// The container is held by reference, not copied into the coroutine, so it must outlive the
// returned task's work.
QCoro::Task<void> confirmClearChatHistory(QWidget* context, engine::ProviderContainer& container) {
    co_await ChatHistoryClearing::confirm(context, container);
}

}  // namespace app::screens
