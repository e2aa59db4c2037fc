#include "main/main.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "core/i18n/i18n.h"
#include "core/navigation/root_navigator.h"
#include "core/network/tls_warm_up.h"
#include "core/notification/notification_service.h"
#include "core/settings/device_settings.h"
#include "core/storage/lock_storage.h"
#include "core/storage/own_folders.h"
#include "core/storage/server_config.h"
#include "core/storage/token_storage.h"
#include "core/tray/tray_service.h"
#include "core/window/run_sub_window_engine.h"
#include "core/window/window_geometry.h"
#include "core/window/window_geometry_saver.h"
#include "engine/core/engine.h"
#include "engine/core/engine_view.h"
#include "engine/core/startup_trace.h"
#include "engine/state/provider_container.h"
#include "engine/state/provider_scope.h"
#include "engine/storage/keychain_credential_store.h"
#include "engine/storage/preference_store.h"
#include "engine/window/window_control.h"
#include "features/auth/pages/saved_login.h"
#include "features/im/widgets/chat_composer.h"
#include "features/meeting/providers/meeting_room_environment.h"
#include "features/meeting/services/monitor_input_guard.h"
#include "features/profile/services/speaker_test_tone.h"
#include "main/early_keys.h"
#include "main/first_window.h"
#include "main/guarded_zone.h"
#include "main/notification_calls.h"
#include "main/quenlo_root.h"
#include "main/single_instance.h"
#include "main/stall_watch.h"
#include "main/start_arguments.h"
#include "main/text_scale.h"
#include "main/theme_faces.h"

namespace app {

namespace {

// The service name of the application's secrets in the platform's credential storage.
constexpr auto kCredentialService = "Tavrin";
// After QCoreApplication::exit the process ends once the event loop unwinds; a loop that does not
// unwind is ended outright after this grace.
constexpr std::chrono::milliseconds kExitGrace{3000};

bool gFirstWindowShown = false;

void endProcess(int code) {
    QCoreApplication::exit(code);
    QTimer::singleShot(kExitGrace, [code] { std::exit(code); });
}

// The platform's first UI language as text ("zh-Hans-CN"), or none when it reports none.
std::optional<QString> systemLocaleText() {
    const QStringList languages = QLocale::system().uiLanguages();
    if (languages.isEmpty() || languages.first().isEmpty()) return std::nullopt;
    return languages.first();
}

}  // namespace

int main(engine::Engine* engine) {
    const QStringList args = startArgumentsFrom(engine->entrypointArguments());
    qInfo().noquote() << "[Main] start arguments:" << describeStartArguments(args);

    if (isSecondaryWindowStart(args)) {
        // Nothing of the main window's start-up runs in a secondary window's engine (which shows no
        // page yet).
        runGuarded(runSubWindowEngine(engine, args), QStringLiteral("runSubWindowEngine"));
        return 0;
    }
    // The benchmark's watch of the UI thread; off unless asked for.
    StallWatch::startFromEnvironment(QCoreApplication::instance());
    runGuarded(startMainWindow(engine), QStringLiteral("startMainWindow"));
    return 0;
}

QCoro::Task<void> startMainWindow(engine::Engine* engine) {
    QElapsedTimer sinceEntry;
    sinceEntry.start();
    engine::startupMark("main entry");
    // The engine and its view exist before the entry is called: nothing to bind.
    const QPointer<engine::Engine> guard(engine);

    // One client per user: a later start shows the running client's window and ends.
    const QString prefsPath = engine::PreferenceStore::defaultFilePath();
    const SingleInstance::Claim claim = co_await SingleInstance::claim(prefsPath, [] {
        // Before its first window is shown a starting client shows it anyway.
        if (gFirstWindowShown) TrayService::instance().showAndFocus();
    });
    if (claim != SingleInstance::Claim::first) {
        const bool handedOver = claim == SingleInstance::Claim::handedOver;
        qInfo().noquote() << (handedOver
                                  ? "[Main] handed over to the running client"
                                  : "[Main] the running client did not answer; not starting");
        endProcess(handedOver ? 0 : 1);
        co_return;
    }
    if (!guard) co_return;
    // Only the one running client may clear what an earlier run left behind.
    SpeakerTestTone::removeLeftover();
    // Folders and files that an earlier version made with wider modes become the user's alone.
    OwnFolders::narrowLeftovers();

    // The preference store, read off the UI thread, and the stored session from the keychain.
    const bool freshProfile = !QFileInfo::exists(prefsPath);
    const std::shared_ptr<engine::PreferenceStore> prefs = co_await engine::PreferenceStore::open(prefsPath);
    const auto credentials = std::make_shared<engine::KeychainCredentialStore>(QLatin1String(kCredentialService));
    TokenStorage::init(prefs, credentials);
    SavedLogin::init(prefs, credentials);
    const std::shared_ptr<TokenStorage> tokens = TokenStorage::instance();
    engine::startupMark("preferences open");
    std::optional<QFuture<void>> tlsReady;
    // A stored session without a configured server (a discarded preference file) is no session:
    // its tokens would go to the placeholder address. The sign-in asks for both again.
    if (freshProfile || ServerConfig(prefs).host().isEmpty()) {
        tokens->startEmpty();
    } else {
        // A kept profile most likely holds a session, whose main window connects at once: its
        // TLS backend opens on a pool thread meanwhile. A first start's sign-in window sends
        // nothing yet.
        tlsReady = warmUpTlsBackend();
        co_await tokens->load();
    }
    engine::startupMark("session loaded");
    if (!guard) co_return;

    // Window control: close requests reach the root view's guarded close, and the frameless shell
    // draws the frame.
    engine::WindowControl* window = engine->plugin<engine::WindowControl>(engine::WindowControl::kPluginName);
    if (!window) throw std::runtime_error("the engine offers no window control");
    window->setPreventClose(true);
    window->setFrameless(true);
    installWindowGeometry(window, prefs);

    // The first window, shown as soon as its shape is known.
    const FirstWindowPlan plan = planFirstWindow(tokens->isLoggedIn(), loadSavedMainWindowGeometry(prefs));
    // What the user types into the sign-in window before its form is built is kept for the form.
    if (auto* view = qobject_cast<engine::EngineView*>(engine->rootView());
        view && plan.kind == FirstWindowPlan::Kind::signIn) {
        new EarlyKeys(view);
    }
    showFirstWindow(window, plan);
    gFirstWindowShown = true;
    engine::startupMark("first window shown");
    qInfo().noquote() << QStringLiteral("[Main] %1 window shown after %2 ms")
                             .arg(plan.kind == FirstWindowPlan::Kind::main ? QStringLiteral("main")
                                                                           : QStringLiteral("sign-in"))
                             .arg(sinceEntry.elapsed());
    if (plan.kind == FirstWindowPlan::Kind::main) WindowGeometrySaver::instance().start();

    // The fonts every screen uses, opened now in steps of their own rather than inside the first
    // screen's build.
    co_await openThemeFaces();
    engine::startupMark("theme faces open");
    if (!guard) co_return;

    // Media playback: libmpv and the hundred libraries it pulls in are opened by the first player
    // (MpvApi::load), not here: opening them at start costs memory the first window never uses,
    // and their loading holds the system loader's lock, stalling the UI thread's own plug-in loads.

    ServerConfig::init(prefs);
    LockStorage::init(prefs);
    // The composer keeps its input height here.
    ChatComposer::setDefaultPreferences(prefs);

    // Device settings: keeps the store and restores nothing yet.
    co_await DeviceSettings::init(prefs);
    engine::startupMark("device settings");

    setGlobalTextScale(textScaleFrom(*prefs));

    // Notifications: the navigator key and init reach the service once it offers them.
    NotificationService& notifications = NotificationService::instance();
    notification_calls::setNavigatorKey(notifications, &rootNavigatorKey);
    co_await notification_calls::init(notifications);
    engine::startupMark("notifications");

    const std::optional<QString> systemLocale = systemLocaleText();
    co_await I18n::instance().init(prefs, systemLocale);
    engine::startupMark("translations");

    // The tray: stays not ready (no icon) until the tray service shows one.
    co_await TrayService::instance().init();
    engine::startupMark("tray");
    if (!guard) co_return;

    if (tlsReady) {
        co_await *tlsReady;
        engine::startupMark("TLS backend open");
        if (!guard) co_return;
    }

    // The root view inside the run's one state container.
    auto* view = qobject_cast<engine::EngineView*>(engine->rootView());
    if (!view) throw std::runtime_error("the engine has no view to fill");
    auto* container = new engine::ProviderContainer();
    engine::ProviderScope::setRoot(container);
    auto* root = new Quenlo(window, prefs, *container);
    engine::ProviderScope::attach(root, container);
    engine::startupMark("root view built");
    view->setContent(root);

    // A run that ended while monitor audio held the system's capture default gives it back now;
    // not waited for, the host answers when it can.
    MonitorInputGuard::restoreLeftOver(systemAudioEndpoints(), prefs);

    // The state goes before the plug-ins: first the views that watch it, then the container.
    engine->addShutdownHook([root = QPointer<Quenlo>(root), container] {
        delete root.data();
        if (engine::ProviderScope::root() == container) engine::ProviderScope::setRoot(nullptr);
        delete container;
    });
}

}  // namespace app
