#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include "core/network/ws_handler_registry.h"
#include "engine/state/provider.h"

namespace app {

// The application WebSocket as the conversation list and the chat states use it: handlers by event
// name (called one after the other in registration order; one that throws does not stop the
// others), sending, and whether it is connected. Tests drive the states through a fake one.
class ImSocket : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ImSocket() override;

    virtual WsHandlerId on(const QString& event, WsHandler handler) = 0;
    virtual void off(const QString& event, const WsHandlerId& handler) = 0;
    // False, and nothing is sent, unless connected.
    virtual bool send(const QString& event, const QJsonObject& data) = 0;
    virtual bool isConnected() const = 0;

signals:
    // The connection was up and is not any more.
    void connectionLost();
};

// The run's ImSocket: WsImSocket over wsClientProvider.
extern const engine::Provider<ImSocket> imSocketProvider;

}  // namespace app
