#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace engine {
class ProviderContainer;
}

namespace app {
struct ConversationModel;
}

namespace app::screens {

// The screens the router and the main shell show that other features build. Each builder is the
// one place its screen is created, so the core never includes a feature's pages. All are built
// for |container|'s engine.

// Branch pages.
QWidget* imPage(engine::ProviderContainer& container);           // "/im", narrow conversation list
QWidget* contactPage(engine::ProviderContainer& container);      // "/contact", narrow contacts
QWidget* meetingListPage(engine::ProviderContainer& container);  // "/meeting"
QWidget* profilePage(engine::ProviderContainer& container);      // "/profile", narrow layout only

// Top-level pages.
QWidget* lockPage(engine::ProviderContainer& container);  // "/lock"

// The new-conversation screen, a page on the root navigator; it pops with the created
// ConversationModel (in a QVariant), or with nothing when closed.
QWidget* newConversationPage(engine::ProviderContainer& container);

// The wide layout's content for branches 0 and 1.
QWidget* chatTripleLayout(engine::ProviderContainer& container);
QWidget* contactTripleLayout(engine::ProviderContainer& container);

// The meeting room; embedded inside the main shell, or a page of its own.
QWidget* meetingRoomPage(engine::ProviderContainer& container, qint64 meetingId,
                         const QString& title, const QString& code,
                         const std::optional<QString>& password, bool embedded);

// The chat of |conversation| as a page of its own (not embedded), as a tapped notification opens it.
QWidget* chatPage(engine::ProviderContainer& container, const ConversationModel& conversation);

// The forms a secondary window shows. The join form calls |onJoin| with the meeting's id, title,
// code and password (none when empty); the schedule form calls |onCreated| after the meeting was
// created and |onCancel| when the user gives up.
using JoinMeetingCallback = std::function<void(qint64 meetingId, const QString& title,
                                               const QString& code,
                                               const std::optional<QString>& password)>;
QWidget* joinMeetingForm(engine::ProviderContainer& container, JoinMeetingCallback onJoin);
QWidget* createMeetingForm(engine::ProviderContainer& container, std::function<void()> onCancel,
                           std::function<void()> onCreated);

// Opens the profile sheet over the whole window, on the root navigator.
void showProfileSheet(engine::ProviderContainer& container);

// The profile's settings pages, each with its own title bar; the profile sheet shows them in its
// right panel. A page leaves by emitting closeRequested() or through SheetPageStack::popContaining.
QWidget* profileEditPage(engine::ProviderContainer& container);
// The user's own recordings when |mine|; |unusedFlag| changes nothing.
QWidget* recordingListPage(engine::ProviderContainer& container, bool mine, bool unusedFlag);
QWidget* deviceTestPage(engine::ProviderContainer& container);
QWidget* notificationSettingsPage(engine::ProviderContainer& container);
QWidget* changePasswordPage(engine::ProviderContainer& container);
// The app-lock PIN dialogs over |context|; completes when they close.
QCoro::Task<void> showLockPinDialog(QWidget* context, engine::ProviderContainer& container);
// Picks conversations and clears their local history; completes when done.
QCoro::Task<void> confirmClearChatHistory(QWidget* context, engine::ProviderContainer& container);

// A group's settings, pushed from its chat; pops with true when the user left or dissolved it.
QWidget* groupSettingsPage(engine::ProviderContainer& container, const ConversationModel& conversation);

// Places a one-to-one call from a chat (type 1 audio, 2 video); the call controller does it once
// it can.
void startCall(engine::ProviderContainer& container, const QString& peerAvatarUrl, qint64 peerId,
               const QString& peerName, int callType);

}  // namespace app::screens
