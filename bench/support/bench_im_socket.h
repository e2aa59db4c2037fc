#pragma once

#include <QJsonObject>
#include <QString>

#include "core/network/ws_handler_registry.h"
#include "features/im/providers/im_socket.h"

namespace bench_support {

// A connected IM socket that only keeps its handlers: sent frames are dropped, and the benchmark
// delivers the server's events itself.
class BenchImSocket final : public app::ImSocket {
public:
    app::WsHandlerId on(const QString& event, app::WsHandler handler) override {
        return handlers_.add(event, std::move(handler));
    }
    void off(const QString& event, const app::WsHandlerId& handler) override {
        handlers_.remove(event, handler);
    }
    bool send(const QString&, const QJsonObject&) override { return true; }
    bool isConnected() const override { return true; }
    void dispatch(const QString& event, const QJsonObject& data) {
        handlers_.dispatch(event, data);
    }

private:
    app::WsHandlerRegistry handlers_;
};

}  // namespace bench_support
