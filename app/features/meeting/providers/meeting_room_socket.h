#pragma once

#include <QJsonObject>
#include <QString>

#include "core/network/ws_handler_registry.h"
#include "engine/state/provider.h"

namespace app {

// The application WebSocket as a meeting room uses it: handlers by event name and sending. Tests
// drive the room through a fake one.
class MeetingRoomSocket {
public:
    virtual ~MeetingRoomSocket();

    virtual WsHandlerId on(const QString& event, WsHandler handler) = 0;
    virtual void off(const QString& event, const WsHandlerId& handler) = 0;
    // False, and nothing is sent, unless connected.
    virtual bool send(const QString& event, const QJsonObject& data) = 0;
    virtual bool isConnected() const = 0;
};

// The run's socket: WsMeetingRoomSocket over wsClientProvider.
extern const engine::Provider<MeetingRoomSocket> meetingRoomSocketProvider;

}  // namespace app
