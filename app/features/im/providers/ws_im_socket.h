#pragma once

#include <QPointer>

#include "core/network/ws_client.h"
#include "features/im/providers/im_socket.h"

namespace app {

// ImSocket over the application's WsClient. A client that has gone away counts as disconnected and
// removing handlers from it does nothing.
class WsImSocket final : public ImSocket {
    Q_OBJECT
public:
    explicit WsImSocket(WsClient& client, QObject* parent = nullptr);

    WsHandlerId on(const QString& event, WsHandler handler) override;
    void off(const QString& event, const WsHandlerId& handler) override;
    bool send(const QString& event, const QJsonObject& data) override;
    bool isConnected() const override;

private:
    QPointer<WsClient> client_;
    WsStatus lastStatus_;
};

}  // namespace app
