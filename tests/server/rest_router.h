#pragma once

#include "path_pattern.h"
#include "rest_reply.h"
#include "rest_request.h"

#include <functional>

namespace testserver {

// Routes (method, path pattern) to handlers; protected routes need a bearer access token.
class RestRouter {
public:
    enum class Access { Public, Bearer };
    using Handler = std::function<RestReply(const RestRequest&)>;

    struct Route {
        QString method;
        PathPattern pattern;
        Access access;
        Handler handler;
    };
    struct Match {
        const Route* route = nullptr;
        QHash<QString, QString> params;
    };

    void add(const QString& method, const QString& pattern, Access access, Handler handler);
    std::optional<Match> find(const QString& method, const QString& path) const;

private:
    QList<Route> routes_;
};

}  // namespace testserver
