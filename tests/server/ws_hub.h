#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QUrlQuery>
#include <QWebSocketServer>
#include <functional>
#include <optional>

class QTcpSocket;
class QWebSocket;

namespace testserver {

// The WebSocket side at "/ws?token=<access>": accepts or refuses upgrades, keeps one entry per
// connection, answers heartbeats and sends frames {"event", "data", "timestamp"}.
class WsHub : public QObject {
    Q_OBJECT
public:
    using TokenCheck = std::function<std::optional<qint64>(const QString& token)>;

    static constexpr auto kPath = "/ws";
    static constexpr auto kHeartbeatEvent = "heartbeat";
    static constexpr auto kHeartbeatReplyEvent = "heartbeat.ack";

    WsHub(TokenCheck tokenCheck, QObject* parent = nullptr);
    ~WsHub() override;

    // Takes a socket whose request head asks for an upgrade.
    void acceptUpgrade(QTcpSocket* socket, const QByteArray& requestHead);

    void sendToUser(qint64 userId, const QString& event, const QJsonValue& data);
    void sendToUsers(const QList<qint64>& userIds, const QString& event, const QJsonValue& data);
    void sendToAll(const QString& event, const QJsonValue& data);
    void sendRawToUser(qint64 userId, const QString& text);  // any text, e.g. a malformed frame

    // Silent: no heartbeat answers and nothing sent, while frames are still received.
    void setSilent(bool silent) { silent_ = silent; }
    bool isSilent() const { return silent_; }
    void setRefuseUpgrades(bool refuse) { refuseUpgrades_ = refuse; }
    void closeAll();  // close handshake from the server
    void abortAll();  // connections cut without a close frame
    void abortUser(qint64 userId);  // the same for one user's connections
    int connectionCount() const { return int(connections_.size()); }
    int connectionCount(qint64 userId) const;

    static QString frameText(const QString& event, const QJsonValue& data);

signals:
    void upgradeRequested(const QString& path, const QUrlQuery& query,
                          const QByteArray& requestHead);
    void frameReceived(qint64 userId, const QString& event, const QJsonObject& data);
    void clientConnected(qint64 userId);
    void clientDisconnected(qint64 userId);

private:
    struct Connection {
        QWebSocket* socket = nullptr;
        qint64 userId = 0;
    };

    void refuse(QTcpSocket* socket, int status, const QByteArray& reason);
    void takePendingConnections();
    void onText(QWebSocket* socket, const QString& text);
    void onDisconnected(QWebSocket* socket);
    void send(QWebSocket* socket, const QString& text);
    qint64 userOf(const QWebSocket* socket) const;

    TokenCheck tokenCheck_;
    QWebSocketServer server_;
    QList<Connection> connections_;
    bool silent_ = false;
    bool refuseUpgrades_ = false;
};

}  // namespace testserver
