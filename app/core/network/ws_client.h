#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

#include "core/network/ws_client_settings.h"
#include "core/network/ws_handler_registry.h"
#include "core/network/ws_status.h"
#include "engine/state/provider.h"

class QWebSocket;

namespace app {

class ServerConfig;
class TokenStorage;

// The run's application WebSocket at ServerConfig::wsBaseUrl() + "?token=<access token>".
//
// Connects with the stored access token (refreshed first when it expires within 90 s, or once
// after an attempt failed), sends a "heartbeat" every 20 s, treats more than 50 s without any
// incoming frame as a dead connection and reconnects with capped exponential back-off and jitter;
// the back-off starts afresh only once a connection has held for a while. A connect belongs to the
// session (TokenStorage::sessionNumber) it began in: close() or another session ends it. Incoming frames {"event", "data"} are
// dispatched to the handlers of that name, then to the "*" handlers with {"event": name, ...data}.
// After every reconnect (not the first connect after creation or close()) it raises the local event
// "ws.reconnected".
class WsClient : public QObject {
    Q_OBJECT
public:
    static constexpr auto kAnyEvent = WsHandlerRegistry::kAnyEvent;
    static constexpr auto kReconnectedEvent = "ws.reconnected";
    static constexpr auto kHeartbeatEvent = "heartbeat";

    using Settings = WsClientSettings;
    // The run's one token refresh (TokenRefresher::refreshAccessToken).
    using RefreshToken = std::function<QCoro::Task<bool>()>;

    // |tokens| and |config| must outlive the client.
    WsClient(TokenStorage& tokens, const ServerConfig& config, RefreshToken refreshToken,
             Settings settings = {}, QObject* parent = nullptr);
    ~WsClient() override;

    // Opens the connection unless one is open or being opened. Ends once the attempt succeeded or
    // failed (a failure schedules the next attempt); without a stored token it stays disconnected.
    QCoro::Task<void> connect();
    // Ends the connection until the next connect(); no reconnect follows.
    void close();
    // False, and nothing is sent, unless connected.
    bool send(const QString& event, const QJsonObject& data = {});

    // Handlers are told apart by identity (see WsHandlerId): on() with a function returns the id
    // that off() takes; registering an id again under the same event keeps one registration. The
    // event
    // "*" receives every event as {"event": name, ...data}.
    WsHandlerId on(const QString& event, WsHandler handler) {
        return handlers_.add(event, std::move(handler));
    }
    void on(const QString& event, const WsHandlerId& handler) { handlers_.add(event, handler); }
    void off(const QString& event, const WsHandlerId& handler) { handlers_.remove(event, handler); }

    // For a resumed application: reconnects a silent connection, connects at once when
    // disconnected.
    void checkLiveness();

    WsStatus status() const { return status_; }
    int reconnectAttempts() const { return reconnectAttempts_; }

signals:
    void statusChanged(WsStatus status);
    // A connect attempt ended (ready or failed); connect() waits for it.
    void attemptFinished();

private:
    QCoro::Task<void> _ensureFreshToken(bool force);
    void _openChannel(const QUrl& url);
    void _onChannelReady();
    void _onConnectFailed();
    void _onStreamError();
    void _onStreamEnded();
    void _onMessage(const QString& text);
    void _dispatch(const QString& event, const QJsonObject& data);
    void _startHeartbeat();
    void _onHeartbeat();
    bool _isSilenceTimeout() const;
    void _forceReconnect();
    void _abandonChannel();
    void _scheduleReconnect();
    void finishAttempt();
    void setStatus(WsStatus status);
    qint64 now() const;
    qint64 monotonicNow() const;
    void onTokensChanged();

    TokenStorage& tokens_;
    const ServerConfig& config_;
    RefreshToken refreshToken_;
    Settings settings_;

    QWebSocket* channel_ = nullptr;
    QTimer heartbeatTimer_;
    QTimer reconnectTimer_;
    QTimer connectTimer_;
    QTimer stableTimer_;
    int reconnectAttempts_ = 0;
    // Every connect() and close() starts a new run; a connect that finds another run after an
    // await stops there.
    quint64 connectRun_ = 0;
    // The session of the connection and the attempts under way.
    quint64 session_ = 0;
    // An attempt failed: the next connect refreshes the token first, once until one succeeds.
    bool refreshBeforeConnect_ = false;
    bool refreshedSinceReady_ = false;
    bool manuallyClosed_ = false;
    WsStatus status_ = WsStatus::disconnected;
    qint64 lastMessageAt_ = 0;
    bool hasConnectedBefore_ = false;
    bool connectUnderWay_ = false;
    bool attemptPending_ = false;
    WsHandlerRegistry handlers_;
};

// The run's one WebSocket client. It closes when the shared HTTP client ends the session and when
// the provider is disposed.
extern const engine::Provider<WsClient> wsClientProvider;

}  // namespace app
