#pragma once

#include <QPointer>
#include <memory>

#include "core/network/http_interceptor.h"

namespace app {

class HttpClient;
class ServerConfig;
class TokenRefresher;
class TokenStorage;

// The shared client's interceptor: adds the bearer token (not to sign-in and refresh requests, nor
// to any server but the API's), logs every request, reply and failure, and recovers from an expired
// access token by refreshing it once and resending the request once through a plain client. When
// the server refuses the refresh the tokens are cleared and the owner's sessionEnded is raised
// (after code 20002 also signInRequired); when it could not be reached the session is kept and the
// caller gets a connection failure. A request of an earlier session is never resent and ends
// nothing.
class TokenInterceptor final : public HttpInterceptor {
public:
    static constexpr auto kRetriedMark = "__auth_retried";
    // The session number (TokenStorage::sessionNumber) the request was sent in.
    static constexpr auto kSessionMark = "__auth_session";
    static constexpr int kTokenExpiredCode = 20002;
    static constexpr int kUnauthorizedStatus = 401;

    // |owner| is the client this interceptor is added to; the others must outlive it.
    TokenInterceptor(HttpClient& owner, TokenStorage& tokens, TokenRefresher& refresher,
                     const ServerConfig& config);

    QCoro::Task<void> onRequest(HttpRequestOptions& options) override;
    QCoro::Task<HttpResponse> onResponse(HttpResponse response) override;
    QCoro::Task<std::optional<HttpResponse>> onError(HttpRequestError error) override;

    // Sign-in and refresh requests go out without a token.
    static bool skipsToken(const QString& path);
    // Whether the request goes to another origin than its API base.
    static bool leavesApiServer(const HttpRequestOptions& options);

private:
    // Clears the tokens, ends the session and passes |reply| on.
    QCoro::Task<HttpResponse> _sessionDead(HttpResponse reply);
    std::unique_ptr<HttpClient> _bareDio() const;
    quint64 sessionOf(const HttpRequestOptions& options) const;
    bool mayRecover(const HttpRequestOptions& options) const;
    QCoro::Task<void> clearTokens();
    QByteArray bearer() const;

    QPointer<HttpClient> owner_;
    TokenStorage& tokens_;
    TokenRefresher& refresher_;
    const ServerConfig& config_;
    // Set while a session end sends the user to sign-in, so that one does not start inside another.
    static inline bool redirecting_ = false;
};

}  // namespace app
