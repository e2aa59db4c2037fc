#pragma once

#include "reply_channel.h"
#include "request_log.h"
#include "rest_router.h"
#include "script_book.h"

#include <QObject>

namespace testserver {

class TokenIssuer;

// Takes each HTTP request through the log, the test's scripts, the bearer check and the routes.
class RequestDispatcher : public QObject {
    Q_OBJECT
public:
    static constexpr auto kApiPrefix = "/api/v1";

    RequestDispatcher(RestRouter& router, ScriptBook& scripts, RequestLog& log,
                      const TokenIssuer& tokens, QObject* parent = nullptr);

    void dispatch(RestRequest request, ReplyChannel channel);
    // The HTTP status that goes with code 20002 for a missing or bad bearer token.
    void setUnauthorizedHttpStatus(int status) { unauthorizedStatus_ = status; }

    static QString routePathOf(const QString& path);

private:
    RestReply answer(RestRequest& request, const std::optional<Script>& script) const;
    RestReply route(RestRequest& request) const;
    std::optional<qint64> bearerUser(const RestRequest& request) const;

    RestRouter& router_;
    ScriptBook& scripts_;
    RequestLog& log_;
    const TokenIssuer& tokens_;
    int unauthorizedStatus_ = 200;
};

}  // namespace testserver
