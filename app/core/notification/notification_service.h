#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "features/im/models/conversation_model.h"

class QWidget;

namespace engine {
class NavigatorKey;
class PreferenceStore;
class SoundPlayer;
class ToastBackend;
}  // namespace engine

namespace app {

// What the notification service reaches outside itself; each has a default for the run, and tests
// put in their own.
struct NotificationServiceOptions {
    // The platform's toast facility, created by init().
    std::function<std::unique_ptr<engine::ToastBackend>()> makeBackend;
    std::function<std::unique_ptr<engine::SoundPlayer>()> makeSoundPlayer;
    // The process's preference store, read at every message; none: the defaults.
    std::function<std::shared_ptr<engine::PreferenceStore>()> preferences;
    // The local wall clock, for the quiet hours.
    std::function<QDateTime()> localNow;
    // A monotonic clock in milliseconds, for the sound and tap intervals.
    std::function<qint64()> elapsedMs;
    // Absolute path of an asset.
    std::function<QString(const QString& relative)> assetPath;
    // TrayService::flash by default.
    std::function<void(const QString& title)> flashTray;
    // TrayService::stopFlash by default.
    std::function<void()> stopTrayFlash;
    // Shows, restores and focuses the main window.
    std::function<void()> showMainWindow;
    // No session, or the app lock is engaged: message texts stay hidden and taps open nothing.
    std::function<bool()> locked;
    // The chat page a tap pushes; null: nothing to push.
    std::function<QWidget*(const ConversationModel&)> chatPage;
};

// The client's desktop notifications: one per message someone else sent (under the user's rules),
// one for an incoming call while the application is in the background, and the local hint toast.
// With a message it flashes the tray and, when enabled, plays the message sound (at most once per
// 1.5 s). A tap on a message notification shows the main window and opens that chat. It also keeps
// which conversations are open on screen and the flags the chat and call states read.
class NotificationService {
public:
    using ConversationLookup =
        std::function<std::optional<ConversationModel>(qint64 conversationId)>;
    using Options = NotificationServiceOptions;

    static constexpr auto kAppName = "Tavrin";
    static constexpr auto kMessageSoundAsset = "sounds/msg.wav";
    static constexpr qint64 kSoundIntervalMs = 1500;
    static constexpr qint64 kRepeatTapIntervalMs = 800;
    // Quiet hours let notifications through from 08:00 to 21:59.
    static constexpr int kQuietEndHour = 8;
    static constexpr int kQuietStartHour = 22;
    // The tags of the two notifications that belong to no conversation: a conversation's tag always
    // carries its prefix, so none of them can meet.
    static constexpr auto kCallTag = "call";
    static constexpr auto kLocalTag = "local";
    static constexpr auto kConversationTagPrefix = "conversation:";
    static constexpr auto kCallPayload = "call|";

    // Preference keys and what they mean here.
    static constexpr auto kNotifyMessagesKey = "notify_msg";
    static constexpr auto kQuietHoursKey = "notify_night_quiet";
    static constexpr auto kShowDetailKey = "notify_show_detail";
    static constexpr auto kMessageSoundKey = "settings_msg_sound";
    // The notification page's own sound switch: off silences the message sound as well.
    static constexpr auto kNotifySoundKey = "notify_msg_sound";
    // Off: a meeting invitation sent in a chat raises no notification.
    static constexpr auto kMeetingInviteKey = "notify_meeting";

    // The run's service, created on first use.
    static NotificationService& instance();

    // Tests build their own.
    explicit NotificationService(Options options = {});
    ~NotificationService();
    NotificationService(const NotificationService&) = delete;
    NotificationService& operator=(const NotificationService&) = delete;

    // Connects to the toast facility and creates the sound player; once it succeeded, later calls do
    // nothing. Until then nothing is shown, played or cancelled.
    QCoro::Task<void> init();
    bool isInitialized() const { return initialized_; }

    // A chat view shows |id| (counted, so two views of one conversation need two leaves).
    void enterConversation(qint64 id);
    // A chat view of |id| closed or switched away; the open conversation falls back to the latest
    // other one still shown.
    void leaveConversation(qint64 id);

    // A message someone else sent; the caller composed |title| and |body|. |meetingInvite| marks a
    // meeting invitation, which follows its own switch as well.
    QCoro::Task<void> onNewMessage(QString body, qint64 conversationId, QString title,
                                   bool meetingInvite = false);
    // A call invitation: a toast only while the application is in the background.
    QCoro::Task<void> onIncomingCall(QString body, QString title);
    QCoro::Task<void> cancelIncomingCall();
    // The one-time hint, whatever the background state and the preferences.
    QCoro::Task<void> showLocalToast(QString text);
    // Yields false: the window is not raised for a call.
    QCoro::Task<bool> bringToFront();

    QCoro::Task<void> appPaused();
    QCoro::Task<void> appResumed();

    QCoro::Task<void> cancelConversationNotifications(qint64 id);
    // Withdraws every message notification and stops the tray's flash with its title (at the
    // end of a session: nothing of the last user's messages stays on screen).
    QCoro::Task<void> cancelAllNotifications();

    // The tag a conversation's message notification is shown under.
    static QString conversationTag(qint64 conversationId);

    // The conversation open on screen, as far as the chat views told the service.
    std::optional<qint64> currentConversationId{};
    // A meeting screen is open.
    bool inMeeting = false;
    // The application is hidden or paused.
    bool inBackground = false;
    // Installed by the conversation list: the conversation a tapped notification opens.
    ConversationLookup conversationLookup{};
    // The root navigator, set by start-up before init().
    engine::NavigatorKey* navigatorKey = nullptr;

private:
    // Drops the facility and the player; at the end of the run.
    void release();
    void _onNotificationTap(const QString& payload);
    void _playMsgSound();
    bool preference(const char* key, bool fallback) const;

    Options options_;
    std::unique_ptr<engine::ToastBackend> backend_;
    std::unique_ptr<engine::SoundPlayer> soundPlayer_;
    bool initialized_ = false;
    // Open chat views per conversation, in the order the conversations were first entered.
    QList<qint64> openOrder_;
    QHash<qint64, int> openCounts_;
    // Conversations whose message notification may still be on screen.
    QSet<qint64> shownConversations_;
    std::optional<qint64> lastSoundMs_;
    std::optional<qint64> lastTapMs_;
    qint64 lastTapConversationId_ = 0;
};

}  // namespace app
