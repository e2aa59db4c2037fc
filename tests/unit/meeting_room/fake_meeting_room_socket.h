#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "features/meeting/providers/meeting_room_socket.h"

namespace app::testing {

// A socket the test dispatches events into and whose sent frames it reads.
class FakeMeetingRoomSocket final : public MeetingRoomSocket {
public:
    struct Frame {
        QString event;
        QJsonObject data;
    };

    WsHandlerId on(const QString& event, WsHandler handler) override {
        return handlers_.add(event, std::move(handler));
    }
    void off(const QString& event, const WsHandlerId& handler) override {
        handlers_.remove(event, handler);
    }
    bool send(const QString& event, const QJsonObject& data) override {
        if (!connected) return false;
        sent.append({event, data});
        return true;
    }
    bool isConnected() const override { return connected; }

    // Calls the handlers the way the WebSocket client does (a throwing handler is skipped).
    void dispatch(const QString& event, const QJsonObject& data = {}) {
        handlers_.dispatch(event, data);
    }
    int handlerCount(const QString& event) const { return handlers_.count(event); }

    QList<Frame> sentOf(const QString& event) const {
        QList<Frame> frames;
        for (const Frame& f : sent) {
            if (f.event == event) frames.append(f);
        }
        return frames;
    }

    bool connected = true;
    QList<Frame> sent;

private:
    WsHandlerRegistry handlers_;
};

}  // namespace app::testing
