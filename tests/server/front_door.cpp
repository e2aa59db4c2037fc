/*
 * Sorts each accepted connection by its request head, either to the WebSocket signal or to the
 * pending queue of the HTTP server. Until a socket is sorted, this class handles its data, timeout
 * and deletion; the property on the socket records when that ends.
 */
#include "front_door.h"

#include <QTcpSocket>
#include <QTimer>

namespace testserver {

namespace {

const char* const kSortedProperty = "testserver_sorted";

bool isWebSocketUpgrade(const QByteArray& head) {
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        if (line.left(colon).trimmed().compare("upgrade", Qt::CaseInsensitive) == 0 &&
            line.mid(colon + 1).trimmed().compare("websocket", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

}  // namespace

void FrontDoor::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { inspect(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [socket] {
        if (!socket->property(kSortedProperty).toBool()) socket->deleteLater();
    });
    // Drops a client that has not sent a full head in time. The socket is the timer's context, so
    // nothing fires once it is deleted.
    QTimer::singleShot(kRequestHeadTimeoutMs, socket, [socket] {
        if (!socket->property(kSortedProperty).toBool()) socket->abort();
    });
}

void FrontDoor::inspect(QTcpSocket* socket) {
    // Peeking leaves the bytes in the socket, so each readyRead looks at the head again from its
    // start.
    const QByteArray bytes = socket->peek(kMaxRequestHeadBytes);
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (bytes.size() >= kMaxRequestHeadBytes) socket->abort();
        return;
    }
    // Set before the hand-over because the timeout stays armed and would otherwise abort a socket
    // now used elsewhere.
    socket->setProperty(kSortedProperty, true);
    // Removes both the readyRead and the disconnected handler, so deleting the socket is now up to
    // its new user.
    disconnect(socket, nullptr, this, nullptr);
    const QByteArray head = bytes.left(headEnd);
    if (isWebSocketUpgrade(head)) {
        emit webSocketRequested(socket, head);
        return;
    }
    addPendingConnection(socket);  // the bound HTTP server picks it up from here
    // The bytes were only peeked, so the HTTP server needs a fresh readyRead to read them.
    QTimer::singleShot(0, socket, [socket] {
        if (socket->bytesAvailable() > 0) emit socket->readyRead();
    });
}

}  // namespace testserver
