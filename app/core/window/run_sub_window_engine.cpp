#include "core/window/run_sub_window_engine.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <stdexcept>

#include "core/i18n/i18n.h"
#include "core/settings/device_settings.h"
#include "core/storage/lock_storage.h"
#include "core/storage/server_config.h"
#include "core/storage/token_storage.h"
#include "core/utils/mpv_library.h"
#include "core/window/sub_window_app.h"
#include "core/window/sub_window_bus.h"
#include "core/window/sub_window_bus_client.h"
#include "engine/async/sleep.h"
#include "engine/core/engine.h"
#include "engine/core/engine_view.h"
#include "engine/state/provider_container.h"
#include "engine/state/provider_scope.h"
#include "engine/storage/keychain_credential_store.h"
#include "engine/storage/preference_store.h"
#include "engine/window/window_control.h"
#include "main/text_scale.h"

namespace app {
namespace {

constexpr auto kCredentialService = "Tavrin";
constexpr auto kPageKey = "page";
constexpr std::chrono::milliseconds kLockPollInterval{500};

std::optional<qint64> gWindowId;
QPointer<engine::WindowControl> gWindow;

// Asks the main window about its lock while the page lives, and shows the page only while the
// main window is past it. No answer (no main window, or none that knows) counts as locked.
QCoro::Task<void> followMainWindowLock(QPointer<SubWindowApp> root, qint64 windowId) {
    while (root) {
        const std::optional<QJsonValue> reply = co_await SubWindowBusClient::query(
            QLatin1String(SubWindowBus::kLockStateMethod), windowId);
        if (!root) co_return;
        const bool locked = !reply || !reply->isObject() ||
                            reply->toObject().value(QLatin1String("locked")).toBool(true);
        root->setLocked(locked);
        co_await engine::sleepFor(kLockPollInterval);
    }
}

// Closing for good ends the secondary window's process (its host quits with its window).
void closeWindow(engine::WindowControl* window) {
    if (window) window->destroy();
}

}  // namespace

std::optional<SubWindowSpec> SubWindowSpec::forPage(const QString& page) {
    if (page == QLatin1String("schedule")) return SubWindowSpec{QStringLiteral("预约会议"), QSize(480, 668)};
    if (page == QLatin1String("join")) return SubWindowSpec{QStringLiteral("加入会议"), QSize(400, 368)};
    return std::nullopt;
}

SubWindowStart SubWindowStart::parse(const QStringList& args) {
    SubWindowStart start;
    if (args.size() >= 2) {
        bool ok = false;
        const qint64 id = args.at(1).toLongLong(&ok, 10);
        if (ok && id > 0) start.windowId = id;
    }
    if (args.size() > 2 && !args.at(2).isEmpty()) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(args.at(2).toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && document.isObject())
            start.arguments = document.object().toVariantMap();
    }
    const auto page = start.arguments.constFind(QLatin1String(kPageKey));
    if (page != start.arguments.constEnd()) {
        start.pageIsText = page->typeId() == QMetaType::QString;
        if (start.pageIsText) start.page = page->toString();
    }
    return start;
}

std::optional<qint64> currentSubWindowId() { return gWindowId; }

QCoro::Task<void> sendToMainWindow(QString method, QVariant arguments) {
    const qint64 id = gWindowId.value_or(0);
    const bool answered = co_await SubWindowBusClient::call(method, arguments, id);
    if (!answered) qInfo().noquote() << "[SubWindow]" << method << "did not reach the main window";
}

QCoro::Task<void> closeCurrentSubWindow() {
    if (!gWindowId) co_return;
    closeWindow(gWindow);
}

QCoro::Task<void> runSubWindowEngine(engine::Engine* engine, QStringList args) {
    const QPointer<engine::Engine> guard(engine);
    engine::WindowControl* window =
        engine ? engine->plugin<engine::WindowControl>(engine::WindowControl::kPluginName) : nullptr;
    if (!window) throw std::runtime_error("the engine offers no window control");
    gWindow = window;

    const SubWindowStart start = SubWindowStart::parse(args);
    if (start.windowId <= 0) {
        qInfo().noquote() << "[SubWindow] no usable window id; nothing to show";
        closeWindow(window);
        co_return;
    }
    gWindowId = start.windowId;
    if (!start.pageIsText) {
        closeWindow(window);
        throw std::runtime_error("the secondary window's page is not text");
    }
    const std::optional<SubWindowSpec> windowLayout = SubWindowSpec::forPage(start.page);
    if (!windowLayout) {
        qInfo().noquote() << "[SubWindow] unknown page" << start.page << "; closing";
        closeWindow(window);
        co_return;
    }

    const QString prefsPath = engine::PreferenceStore::defaultFilePath();
    const std::shared_ptr<engine::PreferenceStore> prefs = co_await engine::PreferenceStore::open(prefsPath);
    if (!guard) co_return;
    TokenStorage::init(prefs, std::make_shared<engine::KeychainCredentialStore>(QLatin1String(kCredentialService)));
    const std::shared_ptr<TokenStorage> tokens = TokenStorage::instance();
    co_await tokens->load();
    ServerConfig::init(prefs);
    LockStorage::init(prefs);
    initMediaPlayback();
    // Without the host's audio channel the endpoints cannot be listed here; the saved choices
    // stay (see DeviceSettings).
    co_await DeviceSettings::init(prefs);
    setGlobalTextScale(textScaleFrom(*prefs));
    const QStringList languages = QLocale::system().uiLanguages();
    const std::optional<QString> locale =
        languages.isEmpty() || languages.first().isEmpty() ? std::nullopt
                                                           : std::optional<QString>(languages.first());
    co_await I18n::instance().init(prefs, locale);
    if (!guard || !gWindow) co_return;

    window->setFrameless(true);
    window->setTitle(windowLayout->title);
    window->setMinimumSize(windowLayout->size);
    window->setSize(windowLayout->size);
    window->center();

    auto* view = qobject_cast<engine::EngineView*>(engine->rootView());
    if (!view) throw std::runtime_error("the engine has no view to fill");
    auto* container = new engine::ProviderContainer();
    engine::ProviderScope::setRoot(container);
    // With a PIN stored, the page waits for the main window to be past its lock.
    const bool followsLock = LockStorage::hasPin();
    auto* root = new SubWindowApp(window, *container, *windowLayout, start.page, start.arguments,
                                  followsLock);
    engine::ProviderScope::attach(root, container);
    view->setContent(root);
    engine->addShutdownHook([root = QPointer<SubWindowApp>(root), container] {
        delete root.data();
        if (engine::ProviderScope::root() == container) engine::ProviderScope::setRoot(nullptr);
        delete container;
    });

    window->show();
    window->focus();
    const QVariant ready = QVariantMap{{QLatin1String(kPageKey), start.page}};
    QString readyMethod = QLatin1String(SubWindowBus::kReadyMethod);
    if (followsLock) followMainWindowLock(root, start.windowId);
    co_await sendToMainWindow(readyMethod, ready);
}

}  // namespace app
