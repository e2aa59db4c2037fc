#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <utility>

#include "features/im/providers/im_socket.h"

namespace app::testing {

// A socket the test dispatches events into and whose sent frames it reads.
class FakeImSocket final : public ImSocket {
    Q_OBJECT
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
    bool send(const QString& event, const QJsonObject& data) override;
    bool isConnected() const override { return connected_; }

    // Going from connected to disconnected raises connectionLost.
    void setConnected(bool connected);
    // Calls the handlers of |event| the way the WebSocket client does.
    void dispatch(const QString& event, const QJsonObject& data = {}) {
        handlers_.dispatch(event, data);
    }
    int handlerCount(const QString& event) const { return handlers_.count(event); }

    QList<Frame> sent;
    // False: send() refuses even while connected.
    bool acceptsFrames = true;

    QList<Frame> sentOf(const QString& event) const;

private:
    WsHandlerRegistry handlers_;
    bool connected_ = true;
};

}  // namespace app::testing
