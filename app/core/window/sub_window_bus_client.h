#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>

namespace app {

// A secondary window's end of the bus: one connection per call, greeting with the token from the
// environment, then the call, then the main window's empty reply.
class SubWindowBusClient {
public:
    static constexpr int kConnectTimeoutMs = 3000;
    static constexpr int kReplyTimeoutMs = 5000;

    SubWindowBusClient() = delete;

    // True when the main window answered; false when there is no bus in the environment or the
    // call failed.
    static QCoro::Task<bool> call(QString method, QVariant arguments, qint64 windowId);
};

}  // namespace app
