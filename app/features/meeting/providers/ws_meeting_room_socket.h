#pragma once

#include <QPointer>

#include "core/network/ws_client.h"
#include "features/meeting/providers/meeting_room_socket.h"

namespace app {

// MeetingRoomSocket over the run's WsClient. A client that has gone away counts as disconnected
// and removing handlers from it does nothing.
class WsMeetingRoomSocket final : public MeetingRoomSocket {
public:
    explicit WsMeetingRoomSocket(WsClient& client);

    WsHandlerId on(const QString& event, WsHandler handler) override;
    void off(const QString& event, const WsHandlerId& handler) override;
    bool send(const QString& event, const QJsonObject& data) override;
    bool isConnected() const override;

private:
    QPointer<WsClient> client_;
};

}  // namespace app
