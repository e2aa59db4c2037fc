#pragma once

#include <QCoroTask>
#include <QObject>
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

    // |tokens| must outlive the refresher; |config| gives the API base at every refresh.
    TokenRefresher(TokenStorage& tokens, const ServerConfig& config, QObject* parent = nullptr);
    ~TokenRefresher() override;

    // True when new tokens were stored. Never throws; failures are logged under "AUTH".
    QCoro::Task<bool> refreshAccessToken();
    bool isRefreshing() const { return static_cast<bool>(flight_); }

signals:
    void refreshFinished(bool refreshed);

private:
    struct Flight {
        bool done = false;
        bool refreshed = false;
    };

    QCoro::Task<void> runFlight(std::shared_ptr<Flight> flight);
    QCoro::Task<bool> _doRefreshAccessToken();
    std::unique_ptr<HttpClient> _bareDio() const;

    TokenStorage& tokens_;
    const ServerConfig& config_;
    std::shared_ptr<Flight> flight_;
};

// The run's refresher over tokenStorageProvider and ServerConfig::instance().
extern const engine::Provider<TokenRefresher> tokenRefresherProvider;

}  // namespace app
