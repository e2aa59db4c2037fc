#pragma once

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <memory>

#include "engine/state/provider.h"

namespace app {

class HttpClient;
class ServerConfig;
class TokenStorage;

// The one token refresh of the run. The HTTP client's interceptor, the hourly timer and the
// WebSocket client all refresh through it, and at most one refresh request is in flight: a caller
// that arrives while one runs waits for it and gets the same result.
class TokenRefresher : public QObject {
    Q_OBJECT
public:
    static constexpr auto kRefreshPath = "/auth/refresh";
    static constexpr std::chrono::milliseconds kReceiveTimeout{15'000};

    enum class Outcome {
        refreshed,
        // The server answered and would not renew the session (HTTP 401, a refusal code, no
        // usable token), or there is no refresh token: the session is over.
        refused,
        // No answer of the server's own (a time-out, a lost connection, a 5xx or a page that is
        // no envelope): the session is kept and a later try may succeed.
        unreachable,
        // The tokens were cleared or replaced by another session meanwhile; nothing was stored.
        superseded,
    };

    // |tokens| must outlive the refresher; |config| gives the API base at every refresh.
    TokenRefresher(TokenStorage& tokens, const ServerConfig& config, QObject* parent = nullptr,
                   std::chrono::milliseconds receiveTimeout = kReceiveTimeout);
    ~TokenRefresher() override;

    // True when new tokens were stored. Never throws; failures are logged under "AUTH".
    QCoro::Task<bool> refreshAccessToken();
    // The same refresh, telling why nothing was stored.
    QCoro::Task<Outcome> refresh();
    bool isRefreshing() const { return static_cast<bool>(flight_); }

signals:
    void refreshFinished(bool refreshed);

private:
    struct Flight {
        // The session whose refresh token it sends; a caller of another session starts its own.
        quint64 session = 0;
        bool done = false;
        Outcome outcome = Outcome::unreachable;
    };

    QCoro::Task<void> runFlight(std::shared_ptr<Flight> flight);
    QCoro::Task<Outcome> _doRefreshAccessToken(quint64 session);
    std::unique_ptr<HttpClient> _bareDio() const;

    TokenStorage& tokens_;
    const ServerConfig& config_;
    std::chrono::milliseconds receiveTimeout_;
    std::shared_ptr<Flight> flight_;
};

// The run's refresher over tokenStorageProvider and ServerConfig::instance().
extern const engine::Provider<TokenRefresher> tokenRefresherProvider;

}  // namespace app
