#pragma once

#include <QCoroTask>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <optional>

namespace app {

// A secondary window's end of the bus: one connection per call, greeting with the token from the
// environment, then the call, then the main window's reply.
class SubWindowBusClient {
public:
    static constexpr int kConnectTimeoutMs = 3000;
    static constexpr int kReplyTimeoutMs = 5000;

    SubWindowBusClient() = delete;

    // True when the main window answered; false when there is no bus in the environment or the
    // call failed.
    static QCoro::Task<bool> call(QString method, QVariant arguments, qint64 windowId);
    // A question to the main window: its answer (null for a method it does not answer), or none
    // when there is no bus in the environment or the call failed.
    static QCoro::Task<std::optional<QJsonValue>> query(QString method, qint64 windowId);

private:
    static QCoro::Task<std::optional<QJsonValue>> exchange(QString method, QVariant arguments,
                                                           qint64 windowId);
};

}  // namespace app
