/*
 * Keeps one WebSocket open for the current session. connect() settles on a token and
 * _openChannel() creates a socket whose signals lead to _onChannelReady() or _onConnectFailed(); a
 * later loss drops the channel, changes the status and arms a timer that calls connect() again.
 * The steps share a few members: channel_ names the one socket whose signals count,
 * attemptPending_ tells a failed attempt from a lost connection, and connectRun_ lets close()
 * overtake a connect that is waiting for a refresh. Received text goes through _onMessage() to the
 * handler registry.
 */
#include "core/network/ws_client.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QPointer>
#include <QRandomGenerator>
#include <QWebSocket>
#include <chrono>

#include "core/network/dio_client.h"
#include "core/network/jwt_exp.h"
#include "core/network/reconnect_backoff.h"
#include "core/network/token_refresher.h"
#include "core/storage/server_config.h"
#include "core/storage/token_storage.h"
#include "engine/async/next_signal.h"
#include "engine/state/provider_container.h"

namespace app {

const engine::Provider<WsClient> wsClientProvider{
    [](engine::Ref& ref) {
        auto& tokens = ref.watch(tokenStorageProvider);
        auto& refresher = ref.watch(tokenRefresherProvider);
        // The client sees the refresh only as a function returning a bool task. The refresher is
        // captured by reference, so it has to outlive the client.
        auto client = std::make_shared<WsClient>(tokens, ServerConfig::instance(), [&refresher] {
            return refresher.refreshAccessToken();
        });
        // Every end of the session closes the connection.
        auto& dio = ref.watch(dioProvider);
        QObject::connect(&dio, &HttpClient::sessionEnded, client.get(), &WsClient::close);
        // The weak pointer keeps this callback from holding the client alive; if the client is
        // already gone, there is nothing to close.
        ref.onDispose([weak = std::weak_ptr<WsClient>(client)] {
            if (auto c = weak.lock()) c->close();
        });
        return client;
    },
    {.name = QStringLiteral("wsClient")}};

// Wires the timers and takes the current session number, so only a later change of session counts
// as one. No connection starts before connect() is called.
WsClient::WsClient(TokenStorage& tokens, const ServerConfig& config, RefreshToken refreshToken,
                   Settings settings, QObject* parent)
    : QObject(parent),
      tokens_(tokens),
      config_(config),
      refreshToken_(std::move(refreshToken)),
      settings_(std::move(settings)) {
    lastMessageAt_ = monotonicNow();
    session_ = tokens_.sessionNumber();
    heartbeatTimer_.setInterval(settings_.heartbeatInterval);
    QObject::connect(&heartbeatTimer_, &QTimer::timeout, this, &WsClient::_onHeartbeat);
    reconnectTimer_.setSingleShot(true);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without an
    // owner.
    QObject::connect(&reconnectTimer_, &QTimer::timeout, this, [this] { connect(); });
    connectTimer_.setSingleShot(true);
    QObject::connect(&connectTimer_, &QTimer::timeout, this, [this] {
        if (attemptPending_) _onConnectFailed();
    });
    stableTimer_.setSingleShot(true);
    // Runs once a connection has held for stableAfter. Only then does the failure count return to
    // zero and one more forced refresh become possible.
    QObject::connect(&stableTimer_, &QTimer::timeout, this, [this] {
        reconnectAttempts_ = 0;
        refreshedSinceReady_ = false;
    });
    QObject::connect(&tokens_, &TokenStorage::tokensChanged, this, &WsClient::onTokensChanged);
}

// The socket's signals are cut before abort(), so none of them can run a slot on a half-destroyed
// client. Deleting it here also keeps it from outliving the members until QObject deletes its
// children.
WsClient::~WsClient() {
    manuallyClosed_ = true;
    if (channel_) {
        channel_->disconnect(this);
        channel_->abort();
        delete channel_;
        channel_ = nullptr;
    }
}

qint64 WsClient::now() const {
    return settings_.now ? settings_.now() : QDateTime::currentMSecsSinceEpoch();
}

qint64 WsClient::monotonicNow() const {
    if (settings_.monotonicNow) return settings_.monotonicNow();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A token renewed within the same session leaves the connection alone. session_ is updated before
// close(), because close() emits statusChanged and a slot calling connect() must already find the
// numbers equal.
void WsClient::onTokensChanged() {
    // Another session's tokens (a sign-out, another sign-in) end whatever this one opened.
    if (tokens_.sessionNumber() == session_) return;
    // An idle client is not closed, so its flags stay as they were.
    const bool busy = channel_ || connectUnderWay_ || reconnectTimer_.isActive();
    session_ = tokens_.sessionNumber();
    if (busy) close();
}

// The value is stored before the signal, so a slot that reads status() gets the new one; setting
// the same status again emits nothing.
void WsClient::setStatus(WsStatus status) {
    if (status_ == status) return;
    status_ = status;
    emit statusChanged(status);
}

QCoro::Task<void> WsClient::connect() {
    if (tokens_.sessionNumber() != session_) onTokensChanged();
    // connectUnderWay_ covers the token check, during which the status has not changed yet. A
    // second caller returns at once and does not wait for the running attempt.
    if (connectUnderWay_ || status_ == WsStatus::connecting || status_ == WsStatus::connected)
        co_return;
    connectUnderWay_ = true;
    const quint64 run = ++connectRun_;
    const quint64 session = session_;
    // The client may be deleted during an await; this pointer then turns null and the coroutine
    // stops before touching a member.
    QPointer<WsClient> self(this);

    // After a first failure the next connect forces a refresh. If that one fails too,
    // refreshBeforeConnect_ is set again, but refreshedSinceReady_ still holds, so the third
    // connect goes by the token's expiry alone.
    const bool forceRefresh = refreshBeforeConnect_ && !refreshedSinceReady_;
    refreshBeforeConnect_ = false;
    if (forceRefresh) refreshedSinceReady_ = true;
    co_await _ensureFreshToken(forceRefresh);
    // A close() or another session meanwhile ended this connect; the flags are theirs now.
    if (!self || run != connectRun_) co_return;
    // The session moved on without close() having run, so this connect still owns the flag and
    // must release it, or later calls would return early.
    if (tokens_.sessionNumber() != session) {
        connectUnderWay_ = false;
        co_return;
    }

    const auto token = tokens_.accessToken();
    // Without a configured server the token would go to the placeholder address.
    if (!token || token->isEmpty() || config_.host().isEmpty()) {
        connectUnderWay_ = false;
        setStatus(WsStatus::disconnected);
        co_return;
    }
    // Has to come before the socket is opened: a failure would otherwise find the flag set and
    // schedule no retry.
    manuallyClosed_ = false;
    setStatus(WsStatus::connecting);
    // The token goes into the URL exactly as stored.
    _openChannel(QUrl(config_.wsBaseUrl() + QStringLiteral("?token=") + *token));
    while (self && attemptPending_) co_await engine::nextSignal(this, &WsClient::attemptFinished);
}

// Refreshes the stored token when forced or close to expiry. With the default leeway of 90 s, a
// token with 80 s left is refreshed and one with 140 s left is used as it is.
QCoro::Task<void> WsClient::_ensureFreshToken(bool force) {
    const auto token = tokens_.accessToken();
    if (!token || !refreshToken_) co_return;
    if (!force) {
        // The expiry is the server's wall-clock time; a local clock behind it is caught by the
        // forced refresh after the server refused the token.
        const auto exp = jwtExp(*token);
        // Without a readable expiry there is nothing to compare, so the stored token is tried
        // unchanged.
        if (!exp) co_return;
        const qint64 secondsLeft = *exp - now() / 1000;
        if (secondsLeft > settings_.refreshLeeway.count()) co_return;
    }
    try {
        // Whatever the outcome, the connect goes ahead with the token stored afterwards.
        co_await refreshToken_();
    } catch (...) {
    }
}

// channel_ and attemptPending_ are set before open(), so a failure reported from inside it is
// already handled as a failed attempt. Each slot compares its own socket with channel_, which
// silences sockets that were given up.
void WsClient::_openChannel(const QUrl& url) {
    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    channel_ = socket;
    attemptPending_ = true;
    QObject::connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (socket == channel_ && attemptPending_) _onChannelReady();
    });
    // One failure can raise both error and disconnected. The first to arrive clears channel_, so
    // the second is ignored and only one reconnect is counted.
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     [this, socket](QAbstractSocket::SocketError) {
                         if (socket != channel_) return;
                         if (attemptPending_) {
                             _onConnectFailed();
                         } else {
                             _onStreamError();
                         }
                     });
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket != channel_) return;
        if (attemptPending_) {
            _onConnectFailed();
        } else {
            _onStreamEnded();
        }
    });
    QObject::connect(socket, &QWebSocket::textMessageReceived, this,
                     [this, socket](const QString& text) {
                         if (socket == channel_) _onMessage(text);
                     });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this,
                     [this, socket](const QByteArray&) {
                         // Not an event, but still a sign of life.
                         if (socket == channel_) lastMessageAt_ = monotonicNow();
                     });
    // Started before open(), so that a failure during the call stops the timer instead of leaving
    // it running.
    connectTimer_.start(settings_.connectTimeout);
    socket->open(url);
}

void WsClient::finishAttempt() {
    connectTimer_.stop();
    // Before the channel is opened (the token refresh) the connect goes on by itself.
    if (!attemptPending_) return;
    // Both flags are cleared before the signal, because it wakes the waiting connect(), whose loop
    // tests attemptPending_.
    attemptPending_ = false;
    connectUnderWay_ = false;
    emit attemptFinished();
}

// Ends the attempt itself instead of calling finishAttempt(), so that the "ws.reconnected"
// handlers run before a waiting connect() resumes.
void WsClient::_onChannelReady() {
    connectTimer_.stop();
    attemptPending_ = false;
    connectUnderWay_ = false;
    setStatus(WsStatus::connected);
    // The back-off starts afresh only once the connection has held: a server that accepts and
    // drops at once is retried ever more slowly.
    stableTimer_.start(settings_.stableAfter);
    // Silence is measured from the opening. After an outage of 60 s the old value would already
    // exceed the default 50 s, and the first heartbeat would drop the new connection.
    lastMessageAt_ = monotonicNow();
    const bool reconnected = hasConnectedBefore_;
    hasConnectedBefore_ = true;
    _startHeartbeat();
    // A handler may delete the client, so the pointer is checked before the last signal.
    QPointer<WsClient> self(this);
    if (reconnected) _dispatch(QLatin1String(kReconnectedEvent), {});
    if (self) emit attemptFinished();
}

// finishAttempt() comes last: connectUnderWay_ stays set while the status signals go out, so a
// slot calling connect() starts no second attempt, and the waiting caller resumes with the retry
// already scheduled.
void WsClient::_onConnectFailed() {
    // The server may have refused the token (a local clock behind the server's hides its expiry).
    refreshBeforeConnect_ = true;
    _abandonChannel();
    setStatus(WsStatus::disconnected);
    _scheduleReconnect();
    finishAttempt();
}

void WsClient::_onStreamError() {
    // The subscription ends with the first error.
    _abandonChannel();
    setStatus(WsStatus::disconnected);
    _scheduleReconnect();
}

// An end by the server is retried just like an error.
void WsClient::_onStreamEnded() {
    _abandonChannel();
    setStatus(WsStatus::disconnected);
    if (!manuallyClosed_) _scheduleReconnect();
}

void WsClient::_onMessage(const QString& text) {
    lastMessageAt_ = monotonicNow();
    // Malformed frames are dropped; they still counted as a sign of life above.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return;
    const QJsonObject frame = doc.object();
    const QJsonValue event = frame.value(QLatin1String("event"));
    const QJsonValue data = frame.value(QLatin1String("data"));
    if (!event.isString()) return;
    // A frame without data is accepted and dispatched with an empty object; one whose data is an
    // array, a string or null is dropped.
    if (!data.isUndefined() && !data.isObject()) return;
    _dispatch(event.toString(), data.toObject());
}

void WsClient::_dispatch(const QString& event, const QJsonObject& data) {
    handlers_.dispatch(event, data);
}

void WsClient::_startHeartbeat() {
    heartbeatTimer_.stop();
    heartbeatTimer_.start(settings_.heartbeatInterval);
}

// With the default 20 s beat and 50 s limit, a connection silent from the start passes the beats
// at 20 s and 40 s and is dropped at 60 s. Sending a heartbeat does not count as life; only
// incoming frames do.
void WsClient::_onHeartbeat() {
    if (_isSilenceTimeout()) {
        _forceReconnect();
        return;
    }
    if (!send(QLatin1String(kHeartbeatEvent))) _forceReconnect();
}

// The monotonic clock keeps a change of the system time from looking like silence. Exactly the
// limit still counts as alive.
bool WsClient::_isSilenceTimeout() const {
    return monotonicNow() - lastMessageAt_ > settings_.silenceTimeout.count();
}

void WsClient::_forceReconnect() {
    _abandonChannel();
    setStatus(WsStatus::disconnected);
    _scheduleReconnect();
}

// Lets go of the current socket and stops the timers tied to it; stopping stableTimer_ keeps a
// short-lived connection from resetting the back-off. The slots are disconnected before closing,
// so the socket's own end triggers no further reconnect.
void WsClient::_abandonChannel() {
    heartbeatTimer_.stop();
    connectTimer_.stop();
    stableTimer_.stop();
    QWebSocket* socket = channel_;
    channel_ = nullptr;
    if (!socket) return;
    socket->disconnect(this);
    // Closing is best effort; whatever it reports is ignored.
    if (socket->state() == QAbstractSocket::ConnectedState) {
        socket->close();
    } else {
        socket->abort();
    }
    // Deletion is deferred because this can run inside a signal of the same socket.
    socket->deleteLater();
}

void WsClient::_scheduleReconnect() {
    heartbeatTimer_.stop();
    if (manuallyClosed_) return;
    // The count before the increment goes into the delay: 0 for the first retry, 1 for the second.
    const int failures = reconnectAttempts_++;
    const double jitter =
        settings_.jitter ? settings_.jitter() : QRandomGenerator::global()->generateDouble();
    const auto delay = ReconnectBackoff::delay(failures, jitter, settings_.backoffUnit);
    setStatus(WsStatus::reconnecting);
    reconnectTimer_.stop();
    reconnectTimer_.start(delay);
}

// manuallyClosed_ is set first so that nothing below schedules a retry. Clearing
// hasConnectedBefore_ makes the next connection count as a first one, without "ws.reconnected".
void WsClient::close() {
    manuallyClosed_ = true;
    hasConnectedBefore_ = false;
    // A connect waiting for its token check ends with this close instead of opening a socket.
    ++connectRun_;
    reconnectTimer_.stop();
    _abandonChannel();
    setStatus(WsStatus::disconnected);
    finishAttempt();
    // During the token check finishAttempt() returns early and leaves this flag set, so it is
    // cleared here; otherwise the next connect() would do nothing.
    connectUnderWay_ = false;
    reconnectAttempts_ = 0;
    refreshBeforeConnect_ = false;
    refreshedSinceReady_ = false;
}

// True means the frame was handed to the socket, not that it arrived.
bool WsClient::send(const QString& event, const QJsonObject& data) {
    if (!channel_ || status_ != WsStatus::connected) return false;
    const QJsonObject frame{
        {QStringLiteral("event"), event},
        {QStringLiteral("data"), data},
        {QStringLiteral("timestamp"), now()},
    };
    channel_->sendTextMessage(
        QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
    return true;
}

void WsClient::checkLiveness() {
    switch (status_) {
        case WsStatus::connected:
            if (_isSilenceTimeout()) _forceReconnect();
            break;
        case WsStatus::disconnected:
        case WsStatus::reconnecting:
            // The pending retry is replaced by an immediate attempt. The failure count is kept, so
            // if this attempt fails the back-off goes on from where it was.
            reconnectTimer_.stop();
            connect();
            break;
        // The running attempt has its own time limit.
        case WsStatus::connecting:
            break;
    }
}

}  // namespace app
