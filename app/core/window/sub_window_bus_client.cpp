/*
 * Sends one call or question from a secondary window to the main window and waits for the reply
 * without blocking the event loop. call() and query() both go through exchange(), which opens a
 * socket, writes greeting and call, and reads one line back. No state is kept between calls.
 */
#include "core/window/sub_window_bus_client.h"

#include <QCoroLocalSocket>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocalSocket>
#include <memory>

#include "core/window/sub_window_bus.h"

namespace app {
namespace {

QByteArray line(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

}  // namespace

QCoro::Task<bool> SubWindowBusClient::call(QString method, QVariant arguments, qint64 windowId) {
    // The server replies before it runs a handler, so true means the call was received, not that
    // the handler succeeded.
    co_return (co_await exchange(std::move(method), std::move(arguments), windowId)).has_value();
}

QCoro::Task<std::optional<QJsonValue>> SubWindowBusClient::query(QString method, qint64 windowId) {
    co_return co_await exchange(std::move(method), QVariant(), windowId);
}

// The parameters are taken by value because the coroutine can outlive the caller's own arguments.
QCoro::Task<std::optional<QJsonValue>> SubWindowBusClient::exchange(QString method,
                                                                    QVariant arguments,
                                                                    qint64 windowId) {
    const QString server = qEnvironmentVariable(SubWindowBus::kServerEnv);
    const QString token = qEnvironmentVariable(SubWindowBus::kTokenEnv);
    if (server.isEmpty() || token.isEmpty()) co_return std::nullopt;

    auto socket = std::make_unique<QLocalSocket>();
    auto coSocket = qCoro(*socket);
    const std::chrono::milliseconds connectTimeout(kConnectTimeoutMs);
    QCoro::Task<bool> connecting = coSocket.connectToServer(server, QIODevice::ReadWrite, connectTimeout);
    const bool connected = co_await std::move(connecting);
    if (!connected) co_return std::nullopt;

    QJsonObject greeting{{QStringLiteral("token"), token},
                         {QStringLiteral("windowId"), QJsonValue(windowId)}};
    QJsonObject frame{{QStringLiteral("method"), method},
                      {QStringLiteral("arguments"), QJsonValue::fromVariant(arguments)}};
    // Both lines go out together: the greeting gets no reply of its own, so there is nothing to
    // wait for in between.
    socket->write(line(greeting) + line(frame));
    socket->flush();
    // A wake-up may bring only part of a line, hence the loop; the timeout starts anew with each
    // wait.
    while (!socket->canReadLine()) {
        const std::chrono::milliseconds replyTimeout(kReplyTimeoutMs);
        QCoro::Task<bool> waiting = coSocket.waitForReadyRead(replyTimeout);
        const bool ready = co_await std::move(waiting);
        if (!ready) co_return std::nullopt;
    }
    const QJsonDocument reply = QJsonDocument::fromJson(socket->readLine().trimmed());
    socket->disconnectFromServer();
    // A reply that is no JSON object becomes a null value, which still counts as answered.
    co_return reply.isObject() ? reply.object().value(QLatin1String("reply")) : QJsonValue();
}

}  // namespace app
