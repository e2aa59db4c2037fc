#include "engine/media/livekit/signal_client.h"

#include "engine/media/livekit/pending_operation.h"
#include "engine/media/media_error.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QWebSocket>

namespace engine::media {

namespace {

// An answer to a ping later than this (or the server's timeout, when shorter) ends the link.
constexpr auto kValidateTimeout = std::chrono::seconds(5);

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// The largest signal message and frame taken from the server: a larger one closes the connection,
// which then counts as lost, before it is held in memory. LiveKit's native client SDK reads its
// signal socket with the same limits (its WebSocket library's defaults); the join response or a
// participant update of a room of thousands stays far below them.
constexpr quint64 kMaxIncomingMessage = 64ull << 20;
constexpr quint64 kMaxIncomingFrame = 16ull << 20;

}  // namespace

SignalClient::SignalClient(QObject* parent) : QObject(parent) {
    QObject::connect(&pingTimer_, &QTimer::timeout, this, [this] {
        if (!isOpen()) return;
        if (pingTimeoutSeconds_ > 0 && nowMs() - lastPongMs_ > pingTimeoutSeconds_ * 1000LL) {
            closing_ = true;
            socket_->abort();
            closing_ = false;
            pingTimer_.stop();
            Q_EMIT connectionLost(QStringLiteral("ping timeout"));
            return;
        }
        livekit::SignalRequest ping;
        ping.set_ping(nowMs());
        send(ping);
        livekit::SignalRequest pingReq;
        pingReq.mutable_ping_req()->set_timestamp(nowMs());
        send(pingReq);
    });
}

SignalClient::~SignalClient() { close(); }

QUrl SignalClient::signalUrl(const QString& url) {
    QUrl u(url.trimmed());
    if (u.scheme() == QLatin1String("http")) u.setScheme(QStringLiteral("ws"));
    else if (u.scheme() == QLatin1String("https")) u.setScheme(QStringLiteral("wss"));
    QString path = u.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    if (!path.endsWith(QLatin1String("/rtc"))) path += QStringLiteral("/rtc");
    u.setPath(path);
    return u;
}

bool SignalClient::isOpen() const { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }

void SignalClient::close() {
    pingTimer_.stop();
    holding_ = false;
    held_.clear();
    if (!socket_) return;
    closing_ = true;
    socket_->close();
    socket_->deleteLater();
    socket_ = nullptr;
    closing_ = false;
}

void SignalClient::cancel(QString reason) {
    // A connect whose upgrade was refused may still be asking the validate address why.
    if (validating_) {
        cancelled_ = true;
        validating_->abort();
        return;
    }
    if (!connecting_ || !connectOp_) return;
    cancelled_ = true;
    connectOp_->reject(reason);
}

void SignalClient::releaseMessages() {
    holding_ = false;
    QPointer<SignalClient> self(this);
    const auto held = std::exchange(held_, {});
    for (const auto& m : held) {
        if (!self || holding_) return;
        Q_EMIT message(m);
    }
}

void SignalClient::startPing(int intervalSeconds, int timeoutSeconds) {
    pingTimeoutSeconds_ = timeoutSeconds;
    lastPongMs_ = nowMs();
    if (intervalSeconds > 0) pingTimer_.start(intervalSeconds * 1000);
}

void SignalClient::leave() {
    livekit::SignalRequest request;
    request.mutable_leave()->set_reason(livekit::CLIENT_INITIATED);
    request.mutable_leave()->set_action(livekit::LeaveRequest::DISCONNECT);
    send(request);
}

void SignalClient::send(const livekit::SignalRequest& request) {
    if (!isOpen()) return;
    const std::string bytes = request.SerializeAsString();
    socket_->sendBinaryMessage(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void SignalClient::onBinary(const QByteArray& data) {
    auto response = std::make_shared<livekit::SignalResponse>();
    if (!response->ParseFromArray(data.constData(), static_cast<int>(data.size()))) return;
    if (response->has_pong() || response->has_pong_resp()) {
        lastPongMs_ = nowMs();
        return;
    }
    if (connecting_ && !firstResponse_) {
        firstResponse_ = response;
        if (connectOp_) connectOp_->resolve();
        return;
    }
    if (holding_) {
        held_.append(response);
        return;
    }
    Q_EMIT message(response);
}

void SignalClient::onDisconnected() {
    pingTimer_.stop();
    if (closing_) return;
    const QString reason = socket_ ? socket_->closeReason() : QString();
    if (connecting_) {
        if (connectOp_) connectOp_->reject(reason.isEmpty() ? QStringLiteral("signal connection closed") : reason);
        return;
    }
    Q_EMIT connectionLost(reason.isEmpty() ? QStringLiteral("signal connection closed") : reason);
}

QCoro::Task<livekit::SignalResponse> SignalClient::connect(QString url, QString token, JoinParams params,
                                                           std::chrono::milliseconds timeout) {
    close();
    QUrl target = signalUrl(url);
    if (!target.isValid() || (target.scheme() != QLatin1String("ws") && target.scheme() != QLatin1String("wss")))
        throw MediaError(QStringLiteral("invalid media server address: ") + url);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("access_token"), token);
    query.addQueryItem(QStringLiteral("auto_subscribe"), params.autoSubscribe ? QStringLiteral("1") : QStringLiteral("0"));
    query.addQueryItem(QStringLiteral("sdk"), QStringLiteral("cpp"));
    query.addQueryItem(QStringLiteral("version"), params.sdkVersion);
    query.addQueryItem(QStringLiteral("protocol"), QString::number(kProtocolVersion));
    query.addQueryItem(QStringLiteral("adaptive_stream"), params.adaptiveStream ? QStringLiteral("1") : QStringLiteral("0"));
    if (!params.resumeParticipantSid.isEmpty()) {
        query.addQueryItem(QStringLiteral("reconnect"), QStringLiteral("1"));
        query.addQueryItem(QStringLiteral("sid"), params.resumeParticipantSid);
    }
    target.setQuery(query);

    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setMaxAllowedIncomingMessageSize(kMaxIncomingMessage);
    socket->setMaxAllowedIncomingFrameSize(kMaxIncomingFrame);
    socket_ = socket;
    auto opened = std::make_shared<bool>(false);
    auto op = PendingOperation::create();
    connectOp_ = op;
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, &SignalClient::onBinary);
    QObject::connect(socket, &QWebSocket::disconnected, this, &SignalClient::onDisconnected);
    QObject::connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, [op, socket] {
        op->reject(socket->errorString());
    });
    QObject::connect(socket, &QWebSocket::connected, this, [opened] { *opened = true; });

    connecting_ = true;
    cancelled_ = false;
    holding_ = true;
    held_.clear();
    firstResponse_.reset();
    QPointer<SignalClient> self(this);
    socket->open(target);

    // Ends with the first message, an error, a closed socket, cancel() or the timeout.
    QString failure;
    try {
        co_await op->wait(timeout, QStringLiteral("timed out waiting for the media server"));
    } catch (const MediaError& e) {
        failure = e.message();
    }
    if (!self) throw MediaError(QStringLiteral("signal client gone"));
    // A connect begun meanwhile (the room was left and connected again) owns the socket now.
    if (connectOp_ != op) throw MediaError(QStringLiteral("could not connect to the media server: connect cancelled"));
    connectOp_.reset();
    connecting_ = false;
    if (!failure.isEmpty()) {
        // Given up or called off on an open socket: the server may have taken the join already,
        // and would keep the participant for a resume. A resume given up is followed by a new
        // join, which does not need the old session.
        leave();
        close();
        // A refused upgrade says little; the server tells why on its validate address. A connect
        // called off asks nothing more of the server.
        if (!*opened && !cancelled_) {
            const QString why = co_await validate(target, token);
            if (!why.isEmpty()) failure = why;
        }
        throw MediaError(QStringLiteral("could not connect to the media server: ") + failure);
    }
    auto first = std::move(firstResponse_);
    // A refusal with its reason and what the server wants next (a server that no longer knows a
    // resumed participant asks for a new join so); nothing follows it on this socket.
    if (first->has_leave()) close();
    co_return *first;
}

QCoro::Task<QString> SignalClient::validate(QUrl url, QString token) {
    url.setScheme(url.scheme() == QLatin1String("wss") ? QStringLiteral("https") : QStringLiteral("http"));
    url.setPath(url.path() + QStringLiteral("/validate"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("access_token"), token);
    url.setQuery(query);
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(std::chrono::milliseconds(kValidateTimeout).count()));
    QPointer<SignalClient> self(this);
    QNetworkReply* reply = manager.get(request);
    validating_ = reply;
    co_await reply;
    if (self) validating_ = nullptr;
    if (reply->error() == QNetworkReply::OperationCanceledError) {
        reply->deleteLater();
        co_return QString();
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString body = QString::fromUtf8(reply->readAll()).trimmed();
    reply->deleteLater();
    if (status >= 400 && !body.isEmpty()) co_return body;
    co_return QString();
}

}  // namespace engine::media
