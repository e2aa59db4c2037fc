/*
 * Forwards subscriptions, sends and status checks to a WsClient held through a QPointer, so each
 * call first tests whether that client still exists. Status changes are reduced to connectionLost,
 * raised only on the step from connected to another status.
 */
#include "features/im/providers/ws_im_socket.h"

#include "engine/state/provider_container.h"

namespace app {

const engine::Provider<ImSocket> imSocketProvider{
    [](engine::Ref& ref) { return std::make_shared<WsImSocket>(ref.read(wsClientProvider)); },
    {.name = QStringLiteral("imSocket")}};

WsImSocket::WsImSocket(WsClient& client, QObject* parent)
    : ImSocket(parent), client_(&client), lastStatus_(client.status()) {
    QObject::connect(&client, &WsClient::statusChanged, this, [this](WsStatus status) {
        // The previous status has to be compared before it is overwritten below.
        const bool lost = lastStatus_ == WsStatus::connected && status != WsStatus::connected;
        lastStatus_ = status;
        if (lost) emit connectionLost();
    });
}

WsHandlerId WsImSocket::on(const QString& event, WsHandler handler) {
    // The caller still gets a non-null id, which off() ignores.
    if (!client_) return std::make_shared<const WsHandler>(std::move(handler));
    return client_->on(event, std::move(handler));
}

void WsImSocket::off(const QString& event, const WsHandlerId& handler) {
    if (client_) client_->off(event, handler);
}

bool WsImSocket::send(const QString& event, const QJsonObject& data) {
    return client_ && client_->send(event, data);
}

bool WsImSocket::isConnected() const {
    return client_ && client_->status() == WsStatus::connected;
}

}  // namespace app
