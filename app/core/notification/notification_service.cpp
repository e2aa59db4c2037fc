/*
 * Shows desktop toasts for messages and calls and opens the chat when a message toast is tapped.
 * init() has to succeed first; until then the methods that show a toast return quietly. The
 * conversation id ties the steps together: it forms the toast's tag, leads the payload that
 * _onNotificationTap() parses, and stays in shownConversations_ so the toast can be cancelled
 * later. Everything outside the class is reached through the functions in Options, and backend
 * failures end in a log line or are dropped.
 */
#include "core/notification/notification_service.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QWidget>
#include <exception>

#include "core/i18n/i18n.h"
#include "core/storage/lock_storage.h"
#include "core/storage/token_storage.h"
#include "core/tray/tray_service.h"
#include "engine/core/engine.h"
#include "engine/notify/sound_player.h"
#include "engine/notify/toast_backend.h"
#include "engine/router/navigator_key.h"
#include "engine/router/router.h"
#include "engine/state/provider_scope.h"
#include "engine/storage/preference_store.h"
#include "features/screens/screens.h"

#if defined(Q_OS_WIN)
#include "engine/notify/windows_toast_backend.h"
#else
#include "engine/notify/dbus_toast_backend.h"
#endif

namespace app {

namespace {

std::unique_ptr<engine::ToastBackend> platformBackend() {
#if defined(Q_OS_WIN)
    // The tray icon is fetched when the backend asks for it, not when the backend is created.
    return std::make_unique<engine::WindowsToastBackend>([] { return TrayService::instance().systemTrayIcon(); });
#else
    return std::make_unique<engine::DBusToastBackend>();
#endif
}

// The clock starts with the first call, so only the difference between two results means anything.
// Being monotonic, it is not disturbed by changes of the system time.
qint64 processElapsedMs() {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
}

QString primaryAssetPath(const QString& relative) {
    engine::Engine* engine = engine::Engine::primary();
    return engine ? engine->assetPath(relative) : QString();
}

// Missing token storage and a signed-out user count as locked too, so in doubt the message text
// stays hidden and a tap opens no chat.
bool sessionLocked() {
    const std::shared_ptr<TokenStorage> tokens = TokenStorage::instance();
    return !tokens || !tokens->isLoggedIn() || LockStorage::needLock();
}

QWidget* rootChatPage(const ConversationModel& conversation) {
    engine::ProviderContainer* container = engine::ProviderScope::root();
    return container ? screens::chatPage(*container, conversation) : nullptr;
}

// Fills only the empty functions, so a caller can replace one and keep the rest. The defaults look
// up their singletons when called, so constructing the service does not touch them.
NotificationService::Options withDefaults(NotificationService::Options options) {
    if (!options.makeBackend) options.makeBackend = &platformBackend;
    if (!options.makeSoundPlayer) {
        options.makeSoundPlayer = [] { return std::make_unique<engine::SoundEffectPlayer>(); };
    }
    if (!options.preferences) options.preferences = [] { return I18n::instance().prefs(); };
    if (!options.localNow) options.localNow = [] { return QDateTime::currentDateTime(); };
    if (!options.elapsedMs) options.elapsedMs = &processElapsedMs;
    if (!options.assetPath) options.assetPath = &primaryAssetPath;
    if (!options.flashTray) options.flashTray = [](const QString& title) { TrayService::instance().flash(title); };
    if (!options.stopTrayFlash) options.stopTrayFlash = [] { TrayService::instance().stopFlash(); };
    if (!options.showMainWindow) options.showMainWindow = [] { TrayService::instance().showAndFocus(); };
    if (!options.locked) options.locked = &sessionLocked;
    if (!options.chatPage) options.chatPage = &rootChatPage;
    return options;
}

// Rethrows to get at the exception's type. The pointer must not be null; the callers test it
// first.
QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace

NotificationService& NotificationService::instance() {
    static NotificationService service;
    // Runs once, on the first call to instance(), so the application object has to exist by then
    // for release() to be hooked to its end.
    static const bool hooked = [] {
        // The facility's connection belongs to the application object, which ends before this
        // static does.
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { service.release(); });
        }
        return true;
    }();
    Q_UNUSED(hooked);
    return service;
}

// Clearing initialized_ makes later calls return early instead of using the deleted backend. The
// service object itself remains and init() can start it again.
void NotificationService::release() {
    initialized_ = false;
    backend_.reset();
    soundPlayer_.reset();
}

NotificationService::NotificationService(Options options) : options_(withDefaults(std::move(options))) {}

NotificationService::~NotificationService() = default;

// Showing and cancelling both build the tag here; the two must match for a toast to be found
// again.
QString NotificationService::conversationTag(qint64 conversationId) {
    return QLatin1String(kConversationTagPrefix) + QString::number(conversationId);
}

QCoro::Task<void> NotificationService::init() {
    if (initialized_) co_return;
    std::exception_ptr failure;
    try {
        std::unique_ptr<engine::ToastBackend> backend = options_.makeBackend();
        if (!backend) throw std::runtime_error("no desktop-notification facility");
        const QPointer<engine::ToastBackend> guard(backend.get());
        const QString appName = QLatin1String(kAppName);
        const bool ready = co_await backend->init(appName);
        if (!guard) co_return;
        if (!ready) throw std::runtime_error("the desktop-notification service is not available");
        // The backend is also the context object, so the connection ends with it and cannot call
        // into the service afterwards.
        QObject::connect(backend.get(), &engine::ToastBackend::activated, backend.get(),
                         [this](const QString& payload) { _onNotificationTap(payload); });
        backend_ = std::move(backend);
        soundPlayer_ = options_.makeSoundPlayer();
        // Set last: if an earlier step throws, the other methods keep returning early and init()
        // can be tried again.
        initialized_ = true;
        qInfo().noquote() << "[Notify] 通知服务初始化完成";
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) qWarning().noquote() << "[Notify] 初始化失败: " + errorText(failure);
}

// Counts how often each conversation is open. Entering 5, 7 and 5 again gives counts of 2 and 1,
// the order 5, 7 and 5 as the current one; leaving 5 once changes only its count, and leaving it
// again makes 7 current.
void NotificationService::enterConversation(qint64 id) {
    if (!openCounts_.contains(id)) openOrder_.append(id);
    openCounts_[id] += 1;
    currentConversationId = id;
}

void NotificationService::leaveConversation(qint64 id) {
    const int count = openCounts_.value(id, 0);
    if (count > 1) {
        openCounts_[id] = count - 1;
        return;
    }
    openCounts_.remove(id);
    openOrder_.removeAll(id);
    // Leaving a conversation that is not current keeps the current one. Otherwise the latest entry
    // of openOrder_ takes over, or none if it is empty.
    if (currentConversationId == id) {
        currentConversationId =
            openOrder_.isEmpty() ? std::nullopt : std::optional<qint64>(openOrder_.last());
    }
}

// The fallback covers both a missing store and a key that was never set.
bool NotificationService::preference(const char* key, bool fallback) const {
    const std::shared_ptr<engine::PreferenceStore> prefs = options_.preferences();
    if (!prefs) return fallback;
    return prefs->getBool(QLatin1String(key)).value_or(fallback);
}

QCoro::Task<void> NotificationService::onNewMessage(QString body, qint64 conversationId, QString title,
                                                    bool meetingInvite) {
    if (!initialized_) co_return;
    if (meetingInvite && !preference(kMeetingInviteKey, true)) co_return;
    // A message for the open chat is skipped only in the foreground; in the background it is
    // announced as well.
    if (!inBackground && currentConversationId == conversationId) co_return;
    if (!preference(kNotifyMessagesKey, true)) co_return;
    if (preference(kQuietHoursKey, false)) {
        const int hour = options_.localNow().time().hour();
        // The quiet span runs across midnight, hence the "or". If it began at 22 and ended at 7,
        // the hours 23 and 3 would be quiet and 7 would not.
        if (hour < kQuietEndHour || hour >= kQuietStartHour) co_return;
    }
    // Behind the app lock the toast only says that something arrived.
    if (!preference(kShowDetailKey, true) || options_.locked()) {
        // Only the body is replaced; the title still names the sender or chat in the toast and in
        // the payload.
        body = app::tr(QStringLiteral("notify.receivedNewMessage"));
    }
    // Conversation 42 titled Ann gives "42|Ann"; the id comes first because the tap handler reads
    // the number before the bar.
    const QString payload = QString::number(conversationId) + QLatin1Char('|') + title;

    const QPointer<engine::ToastBackend> backend(backend_.get());
    std::exception_ptr failure;
    try {
        options_.flashTray(title);
        // The message sound is off until its preference is turned on, while the general one
        // defaults to on. Both must hold, and a meeting silences it.
        if (preference(kMessageSoundKey, false) && preference(kNotifySoundKey, true) && !inMeeting)
            _playMsgSound();
        const engine::Toast toast{conversationTag(conversationId), title, body, payload};
        // Recorded before the await, so a cancel that arrives while the toast is being shown
        // already finds the id.
        shownConversations_.insert(conversationId);
        co_await backend->show(toast);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) qWarning().noquote() << "[Notify] 发送通知失败: " + errorText(failure);
}

void NotificationService::_playMsgSound() {
    if (!soundPlayer_) return;
    const qint64 now = options_.elapsedMs();
    // A suppressed sound does not move lastSoundMs_, so a steady stream of messages still sounds
    // once per interval.
    if (lastSoundMs_ && now - *lastSoundMs_ < kSoundIntervalMs) return;
    // Set before playing, so a failed attempt also starts the interval.
    lastSoundMs_ = now;
    try {
        soundPlayer_->play(options_.assetPath(QLatin1String(kMessageSoundAsset)));
    } catch (...) {
        // A missing sound never stands in the way of the notification.
    }
}

// Calls raise a toast only in the background. The fixed tag lets cancelIncomingCall() withdraw it
// without knowing which call it was.
QCoro::Task<void> NotificationService::onIncomingCall(QString body, QString title) {
    if (!initialized_ || !inBackground) co_return;
    const QPointer<engine::ToastBackend> backend(backend_.get());
    std::exception_ptr failure;
    try {
        const engine::Toast toast{QLatin1String(kCallTag), title, body, QLatin1String(kCallPayload)};
        co_await backend->show(toast);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) qWarning().noquote() << "[Notify] 来电通知失败: " + errorText(failure);
}

QCoro::Task<void> NotificationService::cancelIncomingCall() {
    if (!initialized_) co_return;
    try {
        const QString tag = QLatin1String(kCallTag);
        co_await backend_->cancel(tag);
    } catch (...) {
    }
}

QCoro::Task<void> NotificationService::showLocalToast(QString text) {
    if (!initialized_) co_return;
    try {
        // The empty payload makes a tap on this toast do nothing.
        const engine::Toast toast{QLatin1String(kLocalTag), QLatin1String(kAppName), text, QString()};
        co_await backend_->show(toast);
    } catch (...) {
    }
}

QCoro::Task<bool> NotificationService::bringToFront() {
    co_return false;
}

// Only sets the flag that onNewMessage() and onIncomingCall() read; the task completes at once.
QCoro::Task<void> NotificationService::appPaused() {
    inBackground = true;
    co_return;
}

QCoro::Task<void> NotificationService::appResumed() {
    inBackground = false;
    co_return;
}

QCoro::Task<void> NotificationService::cancelConversationNotifications(qint64 id) {
    // remove() reports whether a toast was recorded, so other ids never reach the backend. The id
    // is gone before the await, which keeps a second call from cancelling the same toast again.
    if (!shownConversations_.remove(id) || !initialized_) co_return;
    try {
        const QString tag = conversationTag(id);
        co_await backend_->cancel(tag);
    } catch (...) {
    }
}

QCoro::Task<void> NotificationService::cancelAllNotifications() {
    // The flash shows the title of a message waiting to be seen; none waits now.
    options_.stopTrayFlash();
    // The ids are copied because each cancel removes its own from the set during the loop.
    const QList<qint64> ids = shownConversations_.values();
    const QPointer<engine::ToastBackend> backend(backend_.get());
    for (const qint64 id : ids) {
        // The service goes with its facility.
        if (initialized_ && !backend) co_return;
        co_await cancelConversationNotifications(id);
    }
}

// Splits the payload into id and name: "42|Ann" gives 42 and Ann, and a bare "42" gives an empty
// name.
void NotificationService::_onNotificationTap(const QString& payload) {
    if (payload.isEmpty()) return;
    const QStringList parts = payload.split(QLatin1Char('|'));
    bool isNumber = false;
    const qint64 id = parts.first().toLongLong(&isNumber);
    // The call's "call|" ends here.
    if (!isNumber) return;
    const QString name = parts.size() >= 2 ? parts.at(1) : QString();

    // Whatever the tap opens is in the main window, also when it waits in the tray.
    options_.showMainWindow();
    // The lock screen stays in front until the PIN is entered.
    if (options_.locked()) return;

    std::optional<ConversationModel> conversation;
    if (conversationLookup) conversation = conversationLookup(id);
    // Without a known conversation the chat still opens, as a direct one with the id and name from
    // the payload.
    if (!conversation) {
        ConversationModel placeholder;
        placeholder.id = id;
        placeholder.type = conversation_type::kDirect;
        placeholder.name = name;
        conversation = placeholder;
    }

    engine::Router* router = navigatorKey ? navigatorKey->router() : nullptr;
    // Returns before the tap is recorded, so a tap that found no router does not block the next
    // one.
    if (!router) return;
    const qint64 now = options_.elapsedMs();
    // Only a quick second tap on the same conversation is dropped; a tap on another one opens at
    // once. The window has already been brought forward either way.
    if (lastTapMs_ && now - *lastTapMs_ < kRepeatTapIntervalMs && lastTapConversationId_ == id) return;
    lastTapMs_ = now;
    lastTapConversationId_ = id;

    QWidget* page = options_.chatPage(*conversation);
    // Nothing waits for the chat to close.
    if (page) router->pushPage(page);
}

}  // namespace app
