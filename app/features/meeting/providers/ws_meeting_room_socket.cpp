/*
 * Passes a room's handlers and messages on to the WebSocket client and registers the provider that
 * builds this adapter. The client is not owned: the QPointer turns null when it is destroyed, so
 * each method tests it before use.
 */
#include "features/meeting/providers/ws_meeting_room_socket.h"

#include "engine/state/provider_container.h"

namespace app {

const engine::Provider<MeetingRoomSocket> meetingRoomSocketProvider{
    [](engine::Ref& ref) {
        return std::make_shared<WsMeetingRoomSocket>(ref.read(wsClientProvider));
    },
    {.name = QStringLiteral("meetingRoomSocket")}};

WsMeetingRoomSocket::WsMeetingRoomSocket(WsClient& client) : client_(&client) {}

WsHandlerId WsMeetingRoomSocket::on(const QString& event, WsHandler handler) {
    // The caller still gets a non-null id that it can later hand to off, but this handler is never
    // called.
    if (!client_) return std::make_shared<const WsHandler>(std::move(handler));
    return client_->on(event, std::move(handler));
}

void WsMeetingRoomSocket::off(const QString& event, const WsHandlerId& handler) {
    if (client_) client_->off(event, handler);
}

bool WsMeetingRoomSocket::send(const QString& event, const QJsonObject& data) {
    return client_ && client_->send(event, data);
}

bool WsMeetingRoomSocket::isConnected() const {
    return client_ && client_->status() == WsStatus::connected;
}

}  // namespace app
