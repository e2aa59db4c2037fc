/*
 * Adapts Qt's HTTP server to a single callback: each request is copied into a RestRequest and
 * passed on with a channel for its reply. Routing is left to the callback, since no path is
 * examined here.
 */
#include "http_endpoint.h"

#include <QtHttpServer/QHttpServerRequest>

namespace testserver {

namespace {

QString methodName(QHttpServerRequest::Method method) {
    switch (method) {
        case QHttpServerRequest::Method::Get:
            return QStringLiteral("GET");
        case QHttpServerRequest::Method::Put:
            return QStringLiteral("PUT");
        case QHttpServerRequest::Method::Delete:
            return QStringLiteral("DELETE");
        case QHttpServerRequest::Method::Post:
            return QStringLiteral("POST");
        case QHttpServerRequest::Method::Head:
            return QStringLiteral("HEAD");
        case QHttpServerRequest::Method::Options:
            return QStringLiteral("OPTIONS");
        case QHttpServerRequest::Method::Patch:
            return QStringLiteral("PATCH");
        case QHttpServerRequest::Method::Connect:
            return QStringLiteral("CONNECT");
        case QHttpServerRequest::Method::Trace:
            return QStringLiteral("TRACE");
        default:
            return QStringLiteral("UNKNOWN");
    }
}

}  // namespace

HttpEndpoint::HttpEndpoint(RequestHandler handler, QObject* parent)
    : QAbstractHttpServer(parent), handler_(std::move(handler)) {}

bool HttpEndpoint::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    RestRequest rest;
    rest.method = methodName(request.method());
    // Percent escapes are decoded before any route is matched: "/uploads/7/a%20b.png" arrives with
    // "a b.png" as its last part, and an escaped %2F can no longer be told from a real separator.
    rest.path = request.url().path(QUrl::FullyDecoded);
    rest.routePath = rest.path;
    rest.query = request.query();
    rest.headers = request.headers();
    rest.body = request.body();
    // The handler is called without a check, so it must not be an empty function. It takes over
    // both the request and the means to answer it.
    handler_(std::move(rest), ReplyChannel(makeResponder(request, socket), socket));
    // True tells Qt the request was taken, whatever the handler replies; false would lead to
    // missingHandler.
    return true;
}

void HttpEndpoint::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

}  // namespace testserver
