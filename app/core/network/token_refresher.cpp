#include "core/network/token_refresher.h"

#include <QJsonObject>
#include <QPointer>

#include "core/network/dio_client.h"
#include "core/storage/server_config.h"
#include "core/storage/token_storage.h"
#include "core/utils/diag_log.h"
#include "engine/async/next_signal.h"
#include "engine/state/provider_container.h"

namespace app {
namespace {

constexpr auto kLogTag = "AUTH";

void logAuth(const QString& message) {
    diagLog(QLatin1String(kLogTag), message);
}

}  // namespace

const engine::Provider<TokenRefresher> tokenRefresherProvider{
    [](engine::Ref& ref) {
        return std::make_shared<TokenRefresher>(ref.watch(tokenStorageProvider),
                                                ServerConfig::instance());
    },
    {.name = QStringLiteral("tokenRefresher")}};

TokenRefresher::TokenRefresher(TokenStorage& tokens, const ServerConfig& config, QObject* parent)
    : QObject(parent), tokens_(tokens), config_(config) {}

TokenRefresher::~TokenRefresher() = default;

QCoro::Task<bool> TokenRefresher::refreshAccessToken() {
    std::shared_ptr<Flight> flight = flight_;
    if (flight) {
        logAuth(QStringLiteral("refreshAccessToken: single-flight in progress, sharing"));
    } else {
        flight = std::make_shared<Flight>();
        flight_ = flight;
        // Runs on its own, so a caller that stops waiting does not stop the refresh for the others.
        runFlight(flight);
    }
    QPointer<TokenRefresher> self(this);
    while (!flight->done && self)
        co_await engine::nextSignal(this, &TokenRefresher::refreshFinished);
    co_return flight->refreshed;
}

QCoro::Task<void> TokenRefresher::runFlight(std::shared_ptr<Flight> flight) {
    QPointer<TokenRefresher> self(this);
    const bool refreshed = co_await _doRefreshAccessToken();
    flight->refreshed = refreshed;
    flight->done = true;
    if (!self) co_return;
    if (flight_ == flight) flight_.reset();
    emit refreshFinished(refreshed);
}

std::unique_ptr<HttpClient> TokenRefresher::_bareDio() const {
    return std::make_unique<HttpClient>(HttpClient::Settings::bare(config_.apiBaseUrl()));
}

QCoro::Task<bool> TokenRefresher::_doRefreshAccessToken() {
    logAuth(QStringLiteral("_doRefreshAccessToken: start"));
    const auto refreshToken = tokens_.refreshToken();
    if (!refreshToken || refreshToken->isEmpty()) {
        logAuth(QStringLiteral("_doRefreshAccessToken: no refresh token, false"));
        co_return false;
    }
    logAuth(QStringLiteral("_doRefreshAccessToken: POST %1%2")
                .arg(config_.apiBaseUrl(), QLatin1String(kRefreshPath)));

    // The refresher may be disposed while the request runs (sign-out, a new server); its token
    // store may go with it, so nothing of it is touched after that.
    QPointer<TokenRefresher> self(this);
    try {
        const auto client = _bareDio();
        HttpRequestOptions options;
        options.method = "POST";
        options.path = QLatin1String(kRefreshPath);
        options.json = QJsonObject{{QStringLiteral("refresh_token"), *refreshToken}};
        const HttpResponse reply = co_await client->fetch(std::move(options));
        if (!self) co_return false;

        if (!reply.data.isObject()) co_return false;
        const QJsonObject body = reply.data.toObject();
        const QJsonValue code = body.value(QLatin1String("code"));
        if (!code.isDouble() || code.toDouble() != 0) co_return false;
        const QJsonValue data = body.value(QLatin1String("data"));
        if (!data.isObject()) co_return false;
        const QJsonValue access = data.toObject().value(QLatin1String("access_token"));
        if (!access.isString() || access.toString().isEmpty()) co_return false;
        const QJsonValue rotated = data.toObject().value(QLatin1String("refresh_token"));
        const QString nextRefresh = rotated.isString() ? rotated.toString() : *refreshToken;

        co_await tokens_.saveTokens(access.toString(), nextRefresh);
        logAuth(QStringLiteral("_doRefreshAccessToken: saved new tokens, true"));
        co_return true;
    } catch (const std::exception& error) {
        logAuth(
            QStringLiteral("_doRefreshAccessToken: ERROR %1").arg(QString::fromUtf8(error.what())));
    }
    co_return false;
}

}  // namespace app
