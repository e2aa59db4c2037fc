/*
 * Receives calls from secondary window processes in the main window and starts those processes. A
 * SubWindowBusServer reads the socket and passes each call to dispatch(), which looks the method
 * up in one static table of handlers; questions about the lock are answered by the query callback
 * before dispatch is reached. launch() hands the socket name and token to a child process, so
 * init() has to have succeeded first. All state is static and has no locking of its own.
 */
#include "core/window/sub_window_bus.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include "core/storage/lock_storage.h"
#include "core/window/sub_window_bus_server.h"
#include "engine/async/async_method_channel.h"
#include "engine/core/engine.h"

namespace app {
namespace {

constexpr auto kScreenshotChannel = "tavrin.screenshot";
constexpr auto kSecondaryWindowArgument = "multi_window";

}  // namespace

void SubWindowBus::init() {
    if (initialized_) return;
    // Set before listening, so a failed listen is not tried again by a later init().
    initialized_ = true;
    auto* server = new SubWindowBusServer(
        [](const QString& method, const QVariant& arguments) { dispatch(method, arguments); },
        QCoreApplication::instance());
    // A secondary window shows its page only while this window is past its lock.
    server->setQuery([](const QString& method) -> std::optional<QJsonValue> {
        // No value means the method is not a question, and the server then hands it to dispatch().
        if (method != QLatin1String(kLockStateMethod)) return std::nullopt;
        return QJsonObject{{QStringLiteral("locked"), LockStorage::needLock()}};
    });
    if (!server->listen()) {
        delete server;
        return;
    }
    server_ = server;
    // The application object owns the server and deletes it at exit; clearing the pointer makes a
    // late launch() return null.
    QObject::connect(server, &QObject::destroyed, [] { server_ = nullptr; });
}

void SubWindowBus::on(const QString& method, Handler handler) {
    handlers().insert(method, std::move(handler));
}

void SubWindowBus::off(const QString& method) {
    handlers().remove(method);
}

bool SubWindowBus::hasHandler(const QString& method) {
    return handlers().contains(method);
}

void SubWindowBus::dispatch(const QString& method, const QVariant& arguments) {
    if (method == QLatin1String(kReadyMethod)) {
        engine::Engine* main = engine::Engine::primary();
        if (!main) return;
        // The answer and a failure are of no interest.
        engine::AsyncMethodChannel channel(main->appMessenger(), kScreenshotChannel);
        channel.invoke("roundCornersAll", engine::EncodableValue(true));
        return;
    }
    const auto it = handlers().constFind(method);
    // An empty Handler can be registered too, and calling an empty std::function would throw.
    if (it == handlers().constEnd() || !*it) return;
    // A copy: the handler may replace or remove itself.
    const Handler handler = *it;
    handler(arguments);
}

QProcess* SubWindowBus::launch(const QString& program, qint64 windowId, const QJsonObject& arguments,
                               QObject* parent) {
    if (!server_ || server_->serverName().isEmpty()) return nullptr;
    auto* process = new QProcess(parent);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The environment, unlike the command line, is readable only by this user.
    environment.insert(QLatin1String(kServerEnv), server_->serverName());
    environment.insert(QLatin1String(kTokenEnv), server_->token());
    process->setProcessEnvironment(environment);
    // The child's output and error text appear in this process's own streams.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    const QString json = QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact));
    // start() does not wait, so a program that cannot be started still gives a non-null process
    // here and reports its failure through QProcess.
    process->start(program, {QLatin1String(kSecondaryWindowArgument), QString::number(windowId), json});
    return process;
}

QHash<QString, SubWindowBus::Handler>& SubWindowBus::handlers() {
    static QHash<QString, Handler> map;
    return map;
}

}  // namespace app
