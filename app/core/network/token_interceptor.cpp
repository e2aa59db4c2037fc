/*
 * Ties each request to the session it was sent in and carries it over an expired access token.
 * onRequest stamps the session number and sets the bearer header; an expired token then shows up
 * either as a successful reply with code 20002, handled in onResponse, or as HTTP 401, handled in
 * onError. Both wait for the refresher, check that the owner and the session are still the same,
 * and resend a marked copy through a separate client. Those checks follow the wait because a
 * sign-out or a new sign-in can happen while the coroutine is suspended.
 */
#include "core/network/token_interceptor.h"

#include "core/network/dio_client.h"
#include "core/network/token_refresher.h"
#include "core/storage/server_config.h"
#include "core/storage/token_storage.h"
#include "core/utils/diag_log.h"

namespace app {
namespace {

constexpr auto kAuthorization = "Authorization";

// An absent mark reads as false, so a first attempt needs none.
bool isRetried(const HttpRequestOptions& options) {
    return options.extra.value(QLatin1String(TokenInterceptor::kRetriedMark)).toBool();
}

// A refresh that did not reach the server's own answer: the caller sees a transport failure, not
// the refusal that would end the session.
HttpRequestError unrenewed(const HttpRequestOptions& request) {
    // No reply is attached, so statusCode() is 0 and a caller testing for 401 does not take this
    // for a refusal.
    return HttpRequestError(HttpErrorKind::connectionError,
                            QStringLiteral("the session could not be renewed: no answer"), request);
}

}  // namespace

TokenInterceptor::TokenInterceptor(HttpClient& owner, TokenStorage& tokens,
                                   TokenRefresher& refresher, const ServerConfig& config)
    : owner_(&owner), tokens_(tokens), refresher_(refresher), config_(config) {}

bool TokenInterceptor::skipsToken(const QString& path) {
    return path.contains(QLatin1String("/auth/login")) ||
           path.contains(QLatin1String("/auth/refresh"));
}

bool TokenInterceptor::leavesApiServer(const HttpRequestOptions& options) {
    const QUrl target = options.url();
    const QUrl api(options.baseUrl);
    // A missing port counts as the scheme's default: under https, no port and an explicit 443 are
    // the same origin, while 8443 is another.
    return target.scheme() != api.scheme() || target.host() != api.host() ||
           target.port(target.scheme() == QLatin1String("https") ? 443 : 80) !=
               api.port(api.scheme() == QLatin1String("https") ? 443 : 80);
}

// Reads the token at the time of the call, so a resend must call it after the refresh to get the
// new one.
QByteArray TokenInterceptor::bearer() const {
    return "Bearer " + tokens_.accessToken().value_or(QString()).toUtf8();
}

// A separate client for each resend, so the owner's chain is not entered again from within itself.
std::unique_ptr<HttpClient> TokenInterceptor::_bareDio() const {
    return std::make_unique<HttpClient>(HttpClient::Settings::bare(config_.apiBaseUrl()));
}

quint64 TokenInterceptor::sessionOf(const HttpRequestOptions& options) const {
    const QVariant mark = options.extra.value(QLatin1String(kSessionMark));
    // A request without a mark counts as one of the current session.
    return mark.isValid() ? mark.toULongLong() : tokens_.sessionNumber();
}

bool TokenInterceptor::mayRecover(const HttpRequestOptions& options) const {
    // A request of an earlier session, or one to another server than the API's now (its base or
    // the host an absolute URL names), is never resent with the tokens stored now, nor does its
    // failure end the session stored now.
    return sessionOf(options) == tokens_.sessionNumber() &&
           options.baseUrl == config_.apiBaseUrl() && !leavesApiServer(options);
}

QCoro::Task<void> TokenInterceptor::onRequest(HttpRequestOptions& options) {
    diagLog(QStringLiteral("REQ"), QStringLiteral("onRequest ") + options.path);
    // Stamped before the early return below, so requests sent without a token carry it too. A mark
    // copied from an earlier send is overwritten.
    options.extra.insert(QLatin1String(kSessionMark), tokens_.sessionNumber());
    // The bearer token is for the API server only, never for another host an absolute URL names,
    // nor for the placeholder address used while no server is configured.
    if (skipsToken(options.path) || leavesApiServer(options) || config_.host().isEmpty()) co_return;
    const auto token = tokens_.accessToken();
    if (token && !token->isEmpty()) {
        options.setHeader(kAuthorization, bearer());
    } else {
        diagLog(QStringLiteral("REQ"), QStringLiteral("onRequest %1 NO TOKEN").arg(options.path));
    }
}

QCoro::Task<HttpResponse> TokenInterceptor::onResponse(HttpResponse response) {
    const auto code = response.envelopeCode();
    const QString path = response.request.path;
    diagLog(QStringLiteral("RSP"),
            QStringLiteral("onResponse %1 code=%2")
                .arg(path, code ? QString::number(*code) : QStringLiteral("null")));
    // An absent code differs from kTokenExpiredCode as well, so replies without an envelope also
    // leave here.
    if (code != kTokenExpiredCode) co_return response;

    diagLog(QStringLiteral("AUTH"),
            QStringLiteral("onResponse %1: 20002 token expired, refreshing").arg(path));
    if (!mayRecover(response.request)) co_return response;
    // Taken before the wait: for an unmarked request sessionOf falls back to the current number,
    // which afterwards would match itself even if the session had changed.
    const quint64 session = sessionOf(response.request);
    // A request already resent that still gets 20002 ends the session instead of starting another
    // refresh, which could repeat without end.
    if (isRetried(response.request)) co_return co_await _sessionDead(std::move(response));
    const TokenRefresher::Outcome outcome = co_await refresher_.refresh();
    // The client went meanwhile, and its tokens and refresher may have gone with it.
    if (!owner_) co_return response;
    // If the request was sent in session 4 and 5 is current now, the reply goes back untouched,
    // because clearing the tokens here would end session 5.
    if (tokens_.sessionNumber() != session || outcome == TokenRefresher::Outcome::superseded)
        co_return response;
    if (outcome == TokenRefresher::Outcome::unreachable) throw unrenewed(response.request);
    if (outcome != TokenRefresher::Outcome::refreshed)
        co_return co_await _sessionDead(std::move(response));

    diagLog(QStringLiteral("AUTH"),
            QStringLiteral("onResponse: refreshed, retrying once with new token"));
    HttpRequestOptions again = response.request;
    again.extra.insert(QLatin1String(kRetriedMark), true);
    // Replaces the expired bearer header that was copied along with the request.
    again.setHeader(kAuthorization, bearer());
    // If the resend fails with an HttpRequestError, the caller gets the first reply, still with
    // code 20002, and the refreshed tokens are kept.
    try {
        const auto client = _bareDio();
        HttpResponse retried = co_await client->fetch(std::move(again));
        diagLog(QStringLiteral("AUTH"), QStringLiteral("onResponse: retry ok"));
        co_return retried;
    } catch (const HttpRequestError& error) {
        diagLog(QStringLiteral("AUTH"),
                QStringLiteral("onResponse: retry ERROR %1").arg(error.toString()));
    }
    co_return response;
}

QCoro::Task<std::optional<HttpResponse>> TokenInterceptor::onError(HttpRequestError error) {
    diagLog(
        QStringLiteral("ERR"),
        QStringLiteral("onError %1 type=%2 msg=%3")
            .arg(error.request().path, HttpRequestError::kindName(error.kind()), error.message()));
    // A failure without a reply has status 0 and is passed on here, as is a second 401 after a
    // resend.
    if (error.statusCode() != kUnauthorizedStatus || isRetried(error.request()) ||
        !mayRecover(error.request()))
        co_return std::nullopt;

    const quint64 session = sessionOf(error.request());
    HttpRequestOptions again = error.request();
    // Marked before the refresh, so the request inside the error thrown for an unreachable server
    // carries the mark too.
    again.extra.insert(QLatin1String(kRetriedMark), true);
    const TokenRefresher::Outcome outcome = co_await refresher_.refresh();
    // Must precede any use of tokens_, which may have gone together with the client.
    if (!owner_) co_return std::nullopt;
    if (tokens_.sessionNumber() != session || outcome == TokenRefresher::Outcome::superseded)
        co_return std::nullopt;
    if (outcome == TokenRefresher::Outcome::unreachable) throw unrenewed(again);
    if (outcome != TokenRefresher::Outcome::refreshed) {
        // This wait can outlast the client too, so owner_ is tested again before the signal.
        co_await clearTokens();
        if (owner_) emit owner_->sessionEnded();
        co_return std::nullopt;
    }
    again.setHeader(kAuthorization, bearer());
    try {
        const auto client = _bareDio();
        co_return co_await client->fetch(std::move(again));
    } catch (const HttpRequestError&) {
        // The caller gets the first failure.
    }
    co_return std::nullopt;
}

// Keeps a storage exception from reaching the callers, which still have to raise sessionEnded
// afterwards.
QCoro::Task<void> TokenInterceptor::clearTokens() {
    try {
        co_await tokens_.clear();
    } catch (const std::exception& error) {
        // The tokens are gone from memory already; only the stored copy may linger.
        diagLog(QStringLiteral("AUTH"), QStringLiteral("clearing the stored session failed: %1")
                                            .arg(QString::fromUtf8(error.what())));
    }
}

// Hands the reply back unchanged, so the caller still sees the server's code.
QCoro::Task<HttpResponse> TokenInterceptor::_sessionDead(HttpResponse reply) {
    co_await clearTokens();
    if (owner_) {
        emit owner_->sessionEnded();
        // The flag is static and so shared by all instances: a session end that occurs while
        // signInRequired is being handled raises sessionEnded but no second signInRequired.
        if (!redirecting_) {
            redirecting_ = true;
            // Clears the flag on leaving the scope, even when a receiver throws; left set, it
            // would suppress later sign-in requests.
            struct GuardReset {
                ~GuardReset() { redirecting_ = false; }
            } reset;
            emit owner_->signInRequired();
        }
    }
    co_return reply;
}

}  // namespace app
