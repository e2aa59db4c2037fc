#pragma once

#include <QString>
#include <optional>
#include <stdexcept>

#include "core/network/http_request_options.h"
#include "core/network/http_response.h"

namespace app {

// Why a request of the HTTP client failed.
enum class HttpErrorKind {
    connectionError,    // refused, reset, unknown host, closed early
    connectionTimeout,  // not connected within the connect limit
    sendTimeout,        // the body stalled while being sent
    receiveTimeout,     // the reply stalled while being received
    cancel,             // cancelled through its HttpCancelToken
    badCertificate,     // the server's certificate failed the platform's validation
    badResponse,        // the server answered with a status outside 200 to 299
    unknown,            // anything else (for example a file that could not be opened)
};

// The failure of one request of the HTTP client: its kind, a message and, when the server answered,
// the reply with its status and decoded body.
class HttpRequestError : public std::runtime_error {
public:
    HttpRequestError(HttpErrorKind kind, QString message, HttpRequestOptions request,
                     std::optional<HttpResponse> response = std::nullopt);

    static QString kindName(HttpErrorKind kind);

    HttpErrorKind kind() const { return kind_; }
    const QString& message() const { return message_; }
    const HttpRequestOptions& request() const { return request_; }
    const std::optional<HttpResponse>& response() const { return response_; }
    // The reply's HTTP status; 0 when the server did not answer.
    int statusCode() const { return response_ ? response_->statusCode : 0; }
    // "HttpRequestError(<kind>): <message>"
    QString toString() const;

private:
    HttpErrorKind kind_;
    QString message_;
    HttpRequestOptions request_;
    std::optional<HttpResponse> response_;
};

}  // namespace app
