#pragma once

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <memory>
#include <vector>

#include "core/network/http_interceptor.h"
#include "core/network/http_request_error.h"
#include "core/network/http_request_options.h"
#include "core/network/http_response.h"
#include "engine/state/provider.h"

class QNetworkAccessManager;

namespace app {

class HttpCancelToken;
class ServerConfig;
class TokenRefresher;
class TokenStorage;

// The HTTP client of the REST API over QNetworkAccessManager: a base URL, default headers, time
// limits and a chain of interceptors. Replies with a status from 200 to 299 succeed; everything
// else fails with HttpRequestError. Certificates are checked with the platform's standard
// validation. A request still in flight when the client goes fails with a cancellation, from the
// event loop, without its interceptors.
class HttpClient : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kConnectTimeout{10'000};
    static constexpr std::chrono::milliseconds kReceiveTimeout{30'000};
    static constexpr std::chrono::milliseconds kSendTimeout{30'000};
    static constexpr std::chrono::milliseconds kBareReceiveTimeout{15'000};

    struct Settings {
        QString baseUrl;
        std::chrono::milliseconds connectTimeout = kConnectTimeout;
        // Longest stall while receiving (or, for sendTimeout, sending); zero means no limit.
        std::chrono::milliseconds receiveTimeout = kReceiveTimeout;
        std::chrono::milliseconds sendTimeout = kSendTimeout;
        // Connect straight to the server without any proxy lookup.
        bool directConnection = true;
        QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json"}};

        // The shared client: 10 s to connect, 30 s to send or receive, no proxy lookup.
        static Settings shared(QString baseUrl);
        // A plain client (refresh and resends): 10 s to connect, 15 s to receive, default proxies.
        static Settings bare(QString baseUrl);
    };

    explicit HttpClient(Settings settings, QObject* parent = nullptr);
    ~HttpClient() override;

    const QString& baseUrl() const { return settings_.baseUrl; }
    void setBaseUrl(QString baseUrl) { settings_.baseUrl = std::move(baseUrl); }
    const Settings& settings() const { return settings_; }

    void addInterceptor(std::shared_ptr<HttpInterceptor> interceptor);

    // Runs the request through the interceptors and the network.
    QCoro::Task<HttpResponse> fetch(HttpRequestOptions options);
    // POSTs a multipart form whose files are streamed from disk.
    QCoro::Task<HttpResponse> upload(QString path, MultipartForm form,
                                     HttpRequestOptions::Progress onSendProgress = {});
    // GETs |url| (absolute, or relative to the base) into |savePath|, replacing it only on success.
    // No receive limit applies unless |receiveTimeout| gives one.
    QCoro::Task<HttpResponse> download(
        QString url, QString savePath, HttpRequestOptions::Progress onReceiveProgress = {},
        std::shared_ptr<HttpCancelToken> cancelToken = {},
        std::chrono::milliseconds receiveTimeout = std::chrono::milliseconds{0});

signals:
    // The server refused the session beyond repair and the stored tokens were cleared.
    void sessionEnded();
    // Part of ending the session: the user has to sign in again (go to "/login").
    void signInRequired();

private:
    struct Life {};

    QCoro::Task<HttpResponse> transmit(HttpRequestOptions options);

    // Expires when the client goes: a request resumed after that touches nothing of it.
    std::shared_ptr<Life> life_ = std::make_shared<Life>();
    Settings settings_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::vector<std::shared_ptr<HttpInterceptor>> interceptors_;
};

// Builds the shared client: base URL from |config| now, a TokenInterceptor, and a "DIO" log line.
std::shared_ptr<HttpClient> createDio(const ServerConfig& config, TokenStorage& tokens,
                                      TokenRefresher& refresher);

// The run's shared REST client (createDio over ServerConfig::instance()).
extern const engine::Provider<HttpClient> dioProvider;

}  // namespace app
