/*
 * Turns raw sockets that carry an upgrade request into WebSocket connections tied to a user, and
 * passes frames both ways. acceptUpgrade() checks path and token while a plain HTTP refusal is
 * still possible, then QWebSocketServer does the handshake and takePendingConnections() enters the
 * result in connections_. The send, count and close methods work from that list, and
 * onDisconnected() takes entries out. Outgoing frames pass through send(), which drops them while
 * silent_ is set; incoming ones are reported by signal even then.
 */
#include "ws_hub.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>

namespace testserver {

namespace {

constexpr int kUnauthorized = 401;
constexpr int kNotFound = 404;
constexpr int kServiceUnavailable = 503;

// "GET /ws?token=x HTTP/1.1" -> "/ws?token=x"
QByteArray requestTarget(const QByteArray& head) {
    const QByteArray firstLine = head.left(head.indexOf('\n')).trimmed();
    const QList<QByteArray> words = firstLine.split(' ');
    return words.size() >= 2 ? words[1] : QByteArray();
}

}  // namespace

WsHub::WsHub(TokenCheck tokenCheck, QObject* parent)
    : QObject(parent),
      tokenCheck_(std::move(tokenCheck)),
      server_(QStringLiteral("quenlo-test-server"), QWebSocketServer::NonSecureMode) {
    connect(&server_, &QWebSocketServer::newConnection, this, &WsHub::takePendingConnections);
}

WsHub::~WsHub() {
    const QList<Connection> connections = connections_;
    // The list is emptied and the signals are cut first, because deleting an open socket can emit
    // disconnected, which would run onDisconnected() on a hub that is being destroyed.
    connections_.clear();
    for (const Connection& c : connections) {
        c.socket->disconnect(this);
        delete c.socket;
    }
}

void WsHub::refuse(QTcpSocket* socket, int status, const QByteArray& reason) {
    // Closing a socket with unread input can reset the connection and lose the reply, so the
    // request is read away first.
    socket->readAll();
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->disconnectFromHost();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // disconnectFromHost() may finish at once, before the connect above could catch the signal;
    // this covers that case so the socket is still deleted.
    if (socket->state() == QAbstractSocket::UnconnectedState) socket->deleteLater();
}

void WsHub::acceptUpgrade(QTcpSocket* socket, const QByteArray& requestHead) {
    const QUrl target = QUrl::fromEncoded(requestTarget(requestHead));
    const QUrlQuery query(target);
    // Emitted before the checks, so refused attempts are reported too.
    emit upgradeRequested(target.path(), query, requestHead);
    if (target.path() != QLatin1String(kPath)) return refuse(socket, kNotFound, "Not Found");
    // Comes before the token check: while upgrades are refused, a bad token also gets 503 rather
    // than 401.
    if (refuseUpgrades_) return refuse(socket, kServiceUnavailable, "Service Unavailable");
    if (!tokenCheck_(query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded)))
        return refuse(socket, kUnauthorized, "Unauthorized");
    server_.handleConnection(socket);
    emit socket->readyRead();  // the handshake bytes are still waiting in the socket
}

void WsHub::takePendingConnections() {
    while (QWebSocket* socket = server_.nextPendingConnection()) {
        const QUrlQuery query(socket->requestUrl());
        // The token is looked up again because the new QWebSocket brings only its URL, not the
        // user found earlier. If the token has stopped being valid since, the handshake is already
        // done and only a close code can say so.
        const auto userId =
            tokenCheck_(query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded));
        if (!userId) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            socket->deleteLater();
            continue;
        }
        // Listed before clientConnected is emitted, so a slot on that signal can already send to
        // the user and finds the connection counted.
        connections_.append(Connection{socket, *userId});
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString& text) { onText(socket, text); });
        connect(socket, &QWebSocket::disconnected, this,
                [this, socket] { onDisconnected(socket); });
        emit clientConnected(*userId);
    }
}

qint64 WsHub::userOf(const QWebSocket* socket) const {
    for (const Connection& c : connections_)
        if (c.socket == socket) return c.userId;
    return 0;
}

void WsHub::onText(QWebSocket* socket, const QString& text) {
    const qint64 userId = userOf(socket);
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Text that is not a JSON object is dropped without a signal. An object lacking "event" or
    // "data" is still reported, with an empty value in its place.
    if (!doc.isObject()) return;
    const QJsonObject frame = doc.object();
    const QString event = frame.value(QStringLiteral("event")).toString();
    const QJsonObject data = frame.value(QStringLiteral("data")).toObject();
    if (event == QLatin1String(kHeartbeatEvent) && !silent_)
        send(socket, frameText(QLatin1String(kHeartbeatReplyEvent), QJsonObject()));
    emit frameReceived(userId, event, data);
}

void WsHub::onDisconnected(QWebSocket* socket) {
    for (qsizetype i = 0; i < connections_.size(); ++i) {
        if (connections_[i].socket != socket) continue;
        // The user is copied before the entry goes, and the entry goes before the signal, so
        // connectionCount() no longer includes this connection when clientDisconnected is handled.
        const qint64 userId = connections_[i].userId;
        connections_.removeAt(i);
        socket->deleteLater();
        emit clientDisconnected(userId);
        return;
    }
}

QString WsHub::frameText(const QString& event, const QJsonValue& data) {
    const QJsonObject frame{
        {"event", event}, {"data", data}, {"timestamp", QDateTime::currentMSecsSinceEpoch()}};
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

void WsHub::send(QWebSocket* socket, const QString& text) {
    if (!silent_) socket->sendTextMessage(text);
}

void WsHub::sendToUser(qint64 userId, const QString& event, const QJsonValue& data) {
    sendRawToUser(userId, frameText(event, data));
}

void WsHub::sendToUsers(const QList<qint64>& userIds, const QString& event,
                        const QJsonValue& data) {
    // Built once, so all receivers get the same timestamp. The loop runs over connections: a user
    // with two open sockets gets the frame on both, and an id listed twice in |userIds| does not
    // double it.
    const QString text = frameText(event, data);
    for (const Connection& c : connections_)
        if (userIds.contains(c.userId)) send(c.socket, text);
}

void WsHub::sendToAll(const QString& event, const QJsonValue& data) {
    const QString text = frameText(event, data);
    for (const Connection& c : connections_) send(c.socket, text);
}

// The text goes out unchanged, so it need not be valid JSON; silent_ still holds it back.
void WsHub::sendRawToUser(qint64 userId, const QString& text) {
    for (const Connection& c : connections_)
        if (c.userId == userId) send(c.socket, text);
}

int WsHub::connectionCount(qint64 userId) const {
    return int(std::count_if(connections_.cbegin(), connections_.cend(),
                             [userId](const Connection& c) { return c.userId == userId; }));
}

void WsHub::closeAll() {
    // Closing can lead to onDisconnected(), which removes entries from connections_, so the loop
    // walks a copy. The same holds for the two abort methods below.
    const QList<Connection> connections = connections_;
    for (const Connection& c : connections) c.socket->close(QWebSocketProtocol::CloseCodeGoingAway);
}

void WsHub::abortAll() {
    const QList<Connection> connections = connections_;
    // Drops the connection without the closing handshake that closeAll() starts, so the client
    // sees no close code from the server.
    for (const Connection& c : connections) c.socket->abort();
}

void WsHub::abortUser(qint64 userId) {
    const QList<Connection> connections = connections_;
    for (const Connection& c : connections)
        if (c.userId == userId) c.socket->abort();
}

}  // namespace testserver
