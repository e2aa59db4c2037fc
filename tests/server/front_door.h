#pragma once

#include <QTcpServer>

namespace testserver {

// The listening socket. It reads (without consuming) each connection's request head and hands
// WebSocket upgrades to webSocketRequested and everything else to the HTTP server bound to it,
// so both share one port while the upgrade can still be refused with a plain HTTP status.
class FrontDoor : public QTcpServer {
    Q_OBJECT
public:
    static constexpr int kMaxRequestHeadBytes = 64 * 1024;
    static constexpr int kRequestHeadTimeoutMs = 10000;

    explicit FrontDoor(QObject* parent = nullptr) : QTcpServer(parent) {}

signals:
    // The socket still holds the whole request; the receiver owns what happens next.
    void webSocketRequested(QTcpSocket* socket, const QByteArray& requestHead);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void inspect(QTcpSocket* socket);
};

}  // namespace testserver
