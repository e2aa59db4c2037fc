#include "main/quenlo_state.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QProcess>
#include <QCoroProcess>
#include <cstdlib>
#include <optional>

#include "core/i18n/i18n.h"
#include "core/i18n/i18n_revision_notifier.h"
#include "core/navigation/root_navigator.h"
#include "core/navigation/sign_in_route.h"
#include "core/network/dio_client.h"
#include "core/network/token_refresher.h"
#include "core/network/ws_client.h"
#include "core/notification/notification_service.h"
#include "core/storage/token_storage.h"
#include "core/tray/tray_service.h"
#include "core/update/i18n_update_service.h"
#include "core/window/sub_window_bus.h"
#include "core/window/window_sizing.h"
#include "engine/state/provider_container.h"
#include "engine/storage/preference_store.h"
#include "engine/window/window_control.h"
#include "features/call/providers/call_controller.h"
#include "main/guarded_zone.h"
#include "main/notification_calls.h"
#include "engine/core/startup_trace.h"
#include "shared/widgets/confirm_dialog.h"

namespace app {

namespace {

// After QCoreApplication::exit the process ends once the event loop unwinds; a nested loop would
// hold it, so it is ended outright after this grace.
constexpr std::chrono::milliseconds kExitGrace{3000};
#if defined(Q_OS_WIN)
constexpr std::chrono::milliseconds kTaskkillTimeout{10'000};
#endif

void endProcess(int code) {
    QCoreApplication::exit(code);
    QTimer::singleShot(kExitGrace, [code] { std::exit(code); });
}

QCoro::Task<void> ignoreResult(QCoro::Task<bool> task) {
    co_await std::move(task);
}

QuenloState::Options withDefaults(QuenloState::Options options) {
    if (!options.dialogContext) options.dialogContext = [] { return rootNavigatorContext(); };
    if (!options.exitProcess) options.exitProcess = &endProcess;
    // Not ready while the tray service shows no icon.
    if (!options.trayReady) options.trayReady = [] { return TrayService::instance().isReady(); };
    return options;
}

}  // namespace

QuenloState::QuenloState(engine::WindowControl* window, std::shared_ptr<engine::PreferenceStore> prefs,
                         engine::ProviderContainer& container, Options options, QObject* parent)
    : QObject(parent),
      window_(window),
      prefs_(std::move(prefs)),
      container_(container),
      options_(withDefaults(std::move(options))) {
    // 1. The application lifecycle and the platform's language.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, &QuenloState::didChangeAppLifecycleState);
        app->installEventFilter(this);
    }

    // 2. The main window.
    if (window_) {
        connect(window_, &engine::WindowControl::minimized, this,
                [this] { runGuarded(onWindowMinimize(), QStringLiteral("onWindowMinimize")); });
        connect(window_, &engine::WindowControl::closeRequested, this,
                [this] { runGuarded(onWindowClose(), QStringLiteral("onWindowClose")); });
        connect(window_, &engine::WindowControl::shown, this, [this] { onWindowEvent(QStringLiteral("show")); });
        connect(window_, &engine::WindowControl::restored, this,
                [this] { onWindowEvent(QStringLiteral("restore")); });
        // Desktop Qt reports a window hidden to the tray or minimised as merely inactive, so the
        // background follows the window itself.
        connect(window_, &engine::WindowControl::hidden, this, [] {
            runGuarded(notification_calls::appPaused(NotificationService::instance()),
                       QStringLiteral("appPaused"));
        });
        connect(window_, &engine::WindowControl::minimized, this, [this] { _followWindow(); });
        connect(window_, &engine::WindowControl::shown, this, [this] { _followWindow(); });
        connect(window_, &engine::WindowControl::restored, this, [this] { _followWindow(); });
    }

    // 3. Calls of secondary windows: the bus only marks itself installed until a facility delivers
    // them.
    SubWindowBus::init();

    // 4. The first WebSocket event creates the call controller; each session has a socket client
    // and a call controller of its own.
    watchSocket(container_.read(wsClientProvider));
    wsSubscription_ =
        container_.listen(wsClientProvider, [this](WsClient& next) { watchSocket(next); });

    // A session the server ended for good sends the user back to sign-in in the small window.
    HttpClient& dio = container_.read(dioProvider);
    followSignInRequests(dio);
    dioSubscription_ = container_.listen(dioProvider, [this](HttpClient& next) { followSignInRequests(next); });

    // 5. The language-pack check waits for the first frame (afterFirstFrame).

    // 6. The hourly refresh.
    hourlyRefreshTimer_.setInterval(options_.refreshInterval);
    connect(&hourlyRefreshTimer_, &QTimer::timeout, this, &QuenloState::refreshTick);
    hourlyRefreshTimer_.start();
}

QuenloState::~QuenloState() {
    hourlyRefreshTimer_.stop();
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
    if (ws_ && armHandler_) ws_->off(QLatin1String(WsClient::kAnyEvent), armHandler_);
    if (window_) window_->disconnect(this);
    QObject::disconnect(signInRequired_);
}

bool QuenloState::eventFilter(QObject* watched, QEvent* event) {
    // The platform announces a language change to the application object.
    if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance()) didChangeLocales();
    return QObject::eventFilter(watched, event);
}

void QuenloState::didChangeAppLifecycleState(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationActive:
        runGuarded(resume(), QStringLiteral("appResumed"));
        break;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        // Only the background flag until the service offers appPaused.
        runGuarded(notification_calls::appPaused(NotificationService::instance()), QStringLiteral("appPaused"));
        break;
    case Qt::ApplicationInactive:
        break;
    }
}

QCoro::Task<void> QuenloState::resume() {
    const QPointer<QuenloState> self(this);
    // Another window of the application may be active while the main one is in the tray.
    if (_windowInView()) co_await notification_calls::appResumed(NotificationService::instance());
    if (self && self->ws_) self->ws_->checkLiveness();
}

bool QuenloState::_windowInView() const {
    return !window_ || (window_->isVisible() && !window_->isMinimized());
}

void QuenloState::_followWindow() {
    NotificationService& notifications = NotificationService::instance();
    if (_windowInView())
        runGuarded(notification_calls::appResumed(notifications), QStringLiteral("appResumed"));
    else
        runGuarded(notification_calls::appPaused(notifications), QStringLiteral("appPaused"));
}

void QuenloState::didChangeLocales() {
    if (I18n::instance().handleSystemLocaleChanged()) container_.read(i18nRevisionProvider).bump();
}

void QuenloState::afterFirstFrame() {
    if (firstFrameSeen_) return;
    firstFrameSeen_ = true;
    engine::startupMark("first frame of the root view");
    runGuarded(checkLanguagePacks(), QStringLiteral("checkLanguagePacks"));
}

QCoro::Task<void> QuenloState::checkLanguagePacks() {
    const QPointer<QuenloState> self(this);
    bool installed = false;
    try {
        // Installs nothing (false) until the service downloads packs.
        installed = co_await I18nUpdateService::instance().checkAndUpdate();
    } catch (...) {
        // The check never bothers the user.
    }
    if (installed && self) self->container_.read(i18nRevisionProvider).bump();
}

void QuenloState::refreshTick() {
    if (!container_.read(tokenStorageProvider).isLoggedIn()) return;
    // Shares the one refresh in flight; its outcome is the refresher's business.
    runGuarded(ignoreResult(container_.read(tokenRefresherProvider).refreshAccessToken()),
               QStringLiteral("hourlyRefresh"));
}

void QuenloState::followSignInRequests(HttpClient& dio) {
    QObject::disconnect(signInRequired_);
    signInRequired_ = connect(&dio, &HttpClient::signInRequired, this, [] {
        goToSignIn();
        runGuarded(shrinkWindowToLogin(), QStringLiteral("shrinkWindowToLogin"));
    });
}

void QuenloState::watchSocket(WsClient& ws) {
    if (ws_ && armHandler_) ws_->off(QLatin1String(WsClient::kAnyEvent), armHandler_);
    ws_ = &ws;
    armed_ = false;
    armHandler_ = ws.on(QLatin1String(WsClient::kAnyEvent),
                        [this](const QJsonObject&) { _armCallController(); });
}

void QuenloState::_armCallController() {
    if (armed_) return;
    armed_ = true;
    // The dispatch holds its own copy of the handler, so it may go while it runs.
    if (ws_) ws_->off(QLatin1String(WsClient::kAnyEvent), armHandler_);
    armHandler_.reset();
    // Creates the controller, which subscribes to no call event yet.
    container_.read(callControllerProvider);
    emit callControllerArmed();
}

QCoro::Task<void> QuenloState::onWindowMinimize() {
    if (!options_.trayReady()) co_return;
    if (window_) window_->hide();

    const std::shared_ptr<engine::PreferenceStore> prefs = prefs_;
    if (!prefs) co_return;
    const QString key = QLatin1String(kTrayHintShownKey);
    try {
        if (prefs->getBool(key) == true) co_return;
        co_await prefs->setBool(key, true);
        const QString hint = app::tr(QStringLiteral("tray.minimizedHint"));
        // Shown once the notification service offers its local toast.
        co_await notification_calls::showLocalToast(NotificationService::instance(), hint);
    } catch (...) {
        // The hint is a courtesy; its failures stay silent.
    }
}

QCoro::Task<void> QuenloState::onWindowClose() {
    if (closing_) co_return;
    closing_ = true;
    const QPointer<QuenloState> self(this);
    // Cleared on every way out, an error passing through included.
    struct ClosingReset {
        QPointer<QuenloState> state;
        ~ClosingReset() {
            if (state) state->closing_ = false;
        }
    } reset{self};

    QWidget* context = options_.dialogContext();
    if (!context) {
        co_await _forceExit();
        co_return;
    }
    const QString title = app::tr(QStringLiteral("auth.exitTitle"));
    const QString confirm = app::tr(QStringLiteral("auth.exitConfirm"));
    const QString exitText = app::tr(QStringLiteral("auth.exitBtn"));
    ConfirmDialogOptions first;
    first.danger = true;
    const std::optional<bool> confirmed = co_await showConfirmDialog(context, title, confirm, exitText, first);
    if (!self || confirmed != true) co_return;

    QWidget* again = options_.dialogContext();
    if (!again) {
        co_await _forceExit();
        co_return;
    }
    const QString confirmAgain = app::tr(QStringLiteral("auth.exitConfirmAgain"));
    const QString forceText = app::tr(QStringLiteral("auth.exitForce"));
    ConfirmDialogOptions second;
    second.cancelText = app::tr(QStringLiteral("auth.exitThinkAgain"));
    second.danger = true;
    second.barrierDismissible = false;
    const std::optional<bool> sure = co_await showConfirmDialog(again, title, confirmAgain, forceText, second);
    if (self && sure == true) co_await _forceExit();
}

QCoro::Task<void> QuenloState::_forceExit() {
    // Taken before any wait: the state may be gone by the end.
    const std::function<void(int)> exitProcess = options_.exitProcess;
    const std::shared_ptr<engine::PreferenceStore> prefs = prefs_;
    if (prefs) {
        try {
            co_await prefs->waitForPendingWrites();
        } catch (...) {
            // What could not be saved is lost with the process either way.
        }
    }
#if defined(Q_OS_WIN)
    {
        QProcess taskkill;
        const QStringList arguments{QStringLiteral("/F"), QStringLiteral("/T"), QStringLiteral("/PID"),
                                    QString::number(QCoreApplication::applicationPid())};
        taskkill.setProgram(QStringLiteral("taskkill"));
        taskkill.setArguments(arguments);
        taskkill.setStandardInputFile(QProcess::nullDevice());
        taskkill.setProcessChannelMode(QProcess::MergedChannels);
        auto process = qCoro(taskkill);
        const bool started = co_await process.start();
        if (started) co_await process.waitForFinished(kTaskkillTimeout);
    }
#endif
    exitProcess(0);
}

void QuenloState::onWindowEvent(const QString& name) {
    // The tray shows no icon yet, so there is no flash to stop.
    if (name == QLatin1String("show") || name == QLatin1String("restore")) TrayService::instance().stopFlash();
}

}  // namespace app
