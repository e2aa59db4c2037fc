/*
 * Listens on a local socket and turns the lines that secondary windows send into calls on the main
 * window. accept() wires up each connection, and readFrom() takes its lines in order: the first
 * must carry the token, the later ones are calls. A call goes to the query first and to the
 * dispatch only when the query has no answer. Whether a connection has passed the greeting is kept
 * as a property on its socket, and every rejection goes through refuse().
 */
#include "core/window/sub_window_bus_server.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>

namespace app {
namespace {

constexpr auto kAuthenticated = "subWindowAuthenticated";
constexpr int kNameRandomBytes = 8;

// Takes as long for every wrong token of the same length, so timing tells nothing about it.
bool sameToken(const QByteArray& a, const QByteArray& b) {
    // A missing token reads as an empty string and is turned away here, as its length differs.
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Differing bits pile up in diff, and the loop has no early exit: a mismatch in the first byte
    // costs the same as one in the last.
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// For process 1234 the name is quenlo-sub-1234- followed by 16 hex digits, two for each of the 8
// random bytes.
QString socketName() {
    const QString base = QStringLiteral("quenlo-sub-%1-%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(SubWindowBusServer::randomHex(kNameRandomBytes));
#ifdef Q_OS_UNIX
    // The per-user runtime folder is readable by this user only.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QDir(runtime).exists()) return QDir(runtime).filePath(base);
#endif
    // Without a usable runtime folder the bare name is used and Qt decides where it lives;
    // serverName() gives the resolved name that clients need.
    return base;
}

}  // namespace

// The token is made once, 32 bytes as 64 hex digits, and stays the same for the server's lifetime.
SubWindowBusServer::SubWindowBusServer(Dispatch dispatch, QObject* parent)
    : QObject(parent), dispatch_(std::move(dispatch)), token_(randomHex(kTokenBytes)) {
    // Must be set before listen(), as the access rights are applied when the socket is created.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SubWindowBusServer::accept);
}

SubWindowBusServer::~SubWindowBusServer() { server_.close(); }

QString SubWindowBusServer::randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator* random = QRandomGenerator::system();
    // The upper bound is exclusive, so each byte is 0 to 255; the loop fills the whole
    // uninitialised buffer.
    for (char& byte : raw) byte = static_cast<char>(random->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

bool SubWindowBusServer::listen() {
    if (server_.isListening()) return true;
    const QString name = socketName();
    if (server_.listen(name)) return true;
    qWarning().noquote() << "[SubWindow] bus not listening:" << server_.errorString();
    return false;
}

QString SubWindowBusServer::serverName() const {
    return server_.isListening() ? server_.fullServerName() : QString();
}

void SubWindowBusServer::accept() {
    // One newConnection signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // The socket is the timer's context object, so the callback is dropped if the socket is
        // deleted first.
        QTimer::singleShot(kGreetingTimeoutMs, socket, [this, socket] {
            if (!socket->property(kAuthenticated).toBool()) refuse(socket, QStringLiteral("no greeting"));
        });
        // Data that came in before readyRead was connected may raise no further signal, so it is
        // read at once.
        if (socket->bytesAvailable() > 0) readFrom(socket);
    }
}

void SubWindowBusServer::refuse(QLocalSocket* socket, const QString& reason) {
    qWarning().noquote() << "[SubWindow] connection refused:" << reason;
    socket->setProperty(kAuthenticated, false);
    // Stops further reads from a socket that lives on until deleteLater() takes effect.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->abort();
    socket->deleteLater();
    emit refused(reason);
}

void SubWindowBusServer::readFrom(QLocalSocket* socket) {
    // One readyRead can carry several lines, usually greeting and call together, so reading goes
    // on until no full line is left or the connection ends.
    while (socket->state() == QLocalSocket::ConnectedState) {
        if (!socket->canReadLine()) {
            // An unfinished line may wait in the buffer up to 65536 bytes; beyond that the sender
            // is cut off, so it cannot grow without end.
            if (socket->bytesAvailable() > kMaxLineBytes) refuse(socket, QStringLiteral("line too long"));
            return;
        }
        // The extra byte leaves room for the newline after a line of exactly the maximum length.
        const QByteArray line = socket->readLine(kMaxLineBytes + 1).trimmed();
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return refuse(socket, QStringLiteral("malformed line"));
        const QJsonObject frame = document.object();

        if (!socket->property(kAuthenticated).toBool()) {
            const QByteArray given = frame.value(QLatin1String("token")).toString().toUtf8();
            if (!sameToken(given, token_.toUtf8())) return refuse(socket, QStringLiteral("wrong token"));
            socket->setProperty(kAuthenticated, true);
            // The greeting is not answered; the next line is taken as the first call.
            continue;
        }

        const QString method = frame.value(QLatin1String("method")).toString();
        const QVariant arguments = frame.value(QLatin1String("arguments")).toVariant();
        // An answered question ends here and never reaches the dispatch.
        if (const std::optional<QJsonValue> answer =
                method.isEmpty() || !query_ ? std::nullopt : query_(method)) {
            const QJsonObject reply{{QStringLiteral("reply"), *answer}};
            socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
            socket->flush();
            continue;
        }
        // The caller gets an empty reply whatever the handler does.
        socket->write("{\"reply\":null}\n");
        socket->flush();
        if (!method.isEmpty() && dispatch_) {
            // An exception must not escape into Qt's event loop, which called this slot.
            try {
                dispatch_(method, arguments);
            } catch (const std::exception& e) {
                qWarning().noquote() << "[SubWindow] handler of" << method << "failed:" << e.what();
            }
        }
    }
}

}  // namespace app
