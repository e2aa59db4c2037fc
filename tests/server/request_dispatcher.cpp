/*
 * Turns one incoming request into one reply. dispatch() sets the route path, logs the request,
 * takes a matching script and answers at once or after the script's delay. answer() then lets the
 * script replace the handler or patch its reply, and route() finds the handler, checks the bearer
 * token and runs it. The request is passed by reference through these steps because route() writes
 * the path parameters and the user id into it before the handler reads them.
 */
#include "request_dispatcher.h"

#include "api_codes.h"
#include "token_issuer.h"

#include <QTimer>

namespace testserver {

namespace {

bool isSuccessStatus(int status) {
    return status >= 200 && status < 300;
}

QString defaultMessage(int code) {
    return code == api_codes::kOk ? QStringLiteral("success")
                                  : QStringLiteral("error %1").arg(code);
}

}  // namespace

RequestDispatcher::RequestDispatcher(RestRouter& router, ScriptBook& scripts, RequestLog& log,
                                     const TokenIssuer& tokens, QObject* parent)
    : QObject(parent), router_(router), scripts_(scripts), log_(log), tokens_(tokens) {}

// "/api/v1/users" becomes "/users" and "/api/v1" becomes "/". The slash is part of the prefix
// test, so "/api/v10/users" keeps its full path.
QString RequestDispatcher::routePathOf(const QString& path) {
    const QLatin1String prefix(kApiPrefix);
    if (path == prefix) return QStringLiteral("/");
    if (path.startsWith(prefix + QLatin1Char('/'))) return path.mid(prefix.size());
    return path;
}

void RequestDispatcher::dispatch(RestRequest request, ReplyChannel channel) {
    request.routePath = routePathOf(request.path);
    log_.record(request);
    // The script's use is taken on arrival, before the delay, so counted scripts go to requests in
    // the order they came in.
    const std::optional<Script> script = scripts_.take(request.method, request.routePath);
    auto respond = [this, request, script, channel]() mutable {
        // The client may have left during the delay; then the handler does not run either.
        if (!channel.isOpen()) return;
        if (script && script->drop) return channel.drop();
        channel.send(answer(request, script));
    };
    // With this object as the timer's context, a pending reply is cancelled when the dispatcher is
    // destroyed.
    if (script && script->delayMs > 0)
        QTimer::singleShot(script->delayMs, this, std::move(respond));
    else
        respond();
}

RestReply RequestDispatcher::answer(RestRequest& request,
                                    const std::optional<Script>& script) const {
    if (!script) return route(request);
    RestReply reply;
    // Script::status(503) replaces the handler and gives code 503 with the message "error 503",
    // while status(201) runs the handler and changes just the HTTP status.
    const bool replaceHandler =
        script->code || (script->httpStatus && !isSuccessStatus(*script->httpStatus));
    if (replaceHandler) {
        reply.code = script->code.value_or(script->httpStatus.value_or(api_codes::kOk));
        reply.message = defaultMessage(reply.code);
        reply.data = QJsonValue::Null;
    } else {
        reply = route(request);
    }
    if (script->message) reply.message = *script->message;
    if (script->data) reply.data = *script->data;
    if (script->httpStatus) reply.httpStatus = *script->httpStatus;
    if (script->rawBody) {
        reply.raw = true;
        reply.rawBody = *script->rawBody;
        reply.contentType = QByteArrayLiteral("application/json");
    }
    return reply;
}

std::optional<qint64> RequestDispatcher::bearerUser(const RestRequest& request) const {
    const QByteArray authorization = request.header("Authorization").trimmed();
    const QByteArray scheme = QByteArrayLiteral("bearer ");
    // A header no longer than the scheme has no token in it; the scheme is compared in lower case,
    // so "Bearer" and "BEARER" both pass.
    if (authorization.size() <= scheme.size() ||
        authorization.left(scheme.size()).toLower() != scheme)
        return std::nullopt;
    return tokens_.userForAccessToken(
        QString::fromLatin1(authorization.mid(scheme.size()).trimmed()));
}

RestReply RequestDispatcher::route(RestRequest& request) const {
    const auto match = router_.find(request.method, request.routePath);
    if (!match)
        return RestReply::error(api_codes::kNotFound, QStringLiteral("no such endpoint"), 404);
    request.params = match->params;
    if (match->route->access == RestRouter::Access::Bearer) {
        const auto userId = bearerUser(request);
        if (!userId)
            return RestReply::error(api_codes::kTokenInvalid,
                                    QStringLiteral("token is missing, invalid or expired"),
                                    unauthorizedStatus_);
        request.userId = *userId;
    }
    return match->route->handler(request);
}

}  // namespace testserver
