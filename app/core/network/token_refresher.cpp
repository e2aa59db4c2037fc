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

TokenRefresher::TokenRefresher(TokenStorage& tokens, const ServerConfig& config, QObject* parent,
                               std::chrono::milliseconds receiveTimeout)
    : QObject(parent), tokens_(tokens), config_(config), receiveTimeout_(receiveTimeout) {}

TokenRefresher::~TokenRefresher() = default;

QCoro::Task<bool> TokenRefresher::refreshAccessToken() {
    co_return co_await refresh() == Outcome::refreshed;
}

QCoro::Task<TokenRefresher::Outcome> TokenRefresher::refresh() {
    std::shared_ptr<Flight> flight = flight_;
    if (flight && flight->session == tokens_.sessionNumber()) {
        logAuth(QStringLiteral("refreshAccessToken: single-flight in progress, sharing"));
    } else {
        // A flight of an earlier session stores nothing; this session's caller needs its own.
        flight = std::make_shared<Flight>();
        flight->session = tokens_.sessionNumber();
        flight_ = flight;
        // Runs on its own, so a caller that stops waiting does not stop the refresh for the others.
        runFlight(flight);
    }
    QPointer<TokenRefresher> self(this);
    while (!flight->done && self)
        co_await engine::nextSignal(this, &TokenRefresher::refreshFinished);
    co_return flight->outcome;
}

QCoro::Task<void> TokenRefresher::runFlight(std::shared_ptr<Flight> flight) {
    QPointer<TokenRefresher> self(this);
    const Outcome outcome = co_await _doRefreshAccessToken(flight->session);
    flight->outcome = outcome;
    flight->done = true;
    if (!self) co_return;
    if (flight_ == flight) flight_.reset();
    emit refreshFinished(outcome == Outcome::refreshed);
}

std::unique_ptr<HttpClient> TokenRefresher::_bareDio() const {
    auto settings = HttpClient::Settings::bare(config_.apiBaseUrl());
    settings.receiveTimeout = receiveTimeout_;
    return std::make_unique<HttpClient>(std::move(settings));
}

QCoro::Task<TokenRefresher::Outcome> TokenRefresher::_doRefreshAccessToken(quint64 session) {
    logAuth(QStringLiteral("_doRefreshAccessToken: start"));
    const auto refreshToken = tokens_.refreshToken();
    if (!refreshToken || refreshToken->isEmpty()) {
        logAuth(QStringLiteral("_doRefreshAccessToken: no refresh token, false"));
        co_return Outcome::refused;
    }
    // Without a configured server the token would go to the placeholder address.
    if (config_.host().isEmpty()) {
        logAuth(QStringLiteral("_doRefreshAccessToken: no server configured, false"));
        co_return Outcome::unreachable;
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
        if (!self || tokens_.sessionNumber() != session) co_return Outcome::superseded;

        // A page of a proxy or gateway in front of the server is no answer of the server's.
        if (!reply.data.isObject()) {
            logAuth(QStringLiteral("_doRefreshAccessToken: the reply is no envelope, false"));
            co_return Outcome::unreachable;
        }
        const QJsonObject body = reply.data.toObject();
        const QJsonValue code = body.value(QLatin1String("code"));
        if (!code.isDouble() || code.toDouble() != 0) co_return Outcome::refused;
        const QJsonValue data = body.value(QLatin1String("data"));
        if (!data.isObject()) co_return Outcome::refused;
        const QJsonValue access = data.toObject().value(QLatin1String("access_token"));
        if (!access.isString() || access.toString().isEmpty()) co_return Outcome::refused;
        const QJsonValue rotated = data.toObject().value(QLatin1String("refresh_token"));
        const QString nextRefresh = rotated.isString() ? rotated.toString() : *refreshToken;

        const bool stored = co_await tokens_.saveRefreshedTokens(session, *refreshToken,
                                                                 access.toString(), nextRefresh);
        if (!stored) {
            logAuth(QStringLiteral("_doRefreshAccessToken: the session changed meanwhile, false"));
            co_return Outcome::superseded;
        }
        logAuth(QStringLiteral("_doRefreshAccessToken: saved new tokens, true"));
        co_return Outcome::refreshed;
    } catch (const HttpRequestError& error) {
        logAuth(QStringLiteral("_doRefreshAccessToken: ERROR %1").arg(error.toString()));
        if (!self || tokens_.sessionNumber() != session) co_return Outcome::superseded;
        // Only the server itself ends the session: HTTP 401, or its envelope below a 5xx. A
        // request time-out (408) or a rate limit (429) says "try again later", whatever it carries.
        const int status = error.statusCode();
        const bool tryAgainLater = status == 408 || status == 429;
        const bool refusedByServer =
            status == 401 || (!tryAgainLater && status >= 400 && status < 500 && error.response() &&
                              error.response()->envelopeCode().has_value());
        co_return refusedByServer ? Outcome::refused : Outcome::unreachable;
    } catch (const std::exception& error) {
        logAuth(
            QStringLiteral("_doRefreshAccessToken: ERROR %1").arg(QString::fromUtf8(error.what())));
    }
    co_return Outcome::unreachable;
}

}  // namespace app
