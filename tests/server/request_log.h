#pragma once

#include "rest_request.h"

#include <QList>

namespace testserver {

// Every HTTP request and WebSocket upgrade attempt the server saw, oldest first.
class RequestLog {
public:
    void record(const RestRequest& request) { entries_.append(request); }
    void clear() { entries_.clear(); }
    const QList<RestRequest>& entries() const { return entries_; }
    // Requests whose route path matches the pattern ("/auth/refresh", "/conversations/{id}",
    // "/ws"); method "*" counts any method.
    int count(const QString& method, const QString& pathPattern) const;

private:
    QList<RestRequest> entries_;
};

}  // namespace testserver
