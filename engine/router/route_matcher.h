#pragma once

#include "engine/router/route_state.h"
#include "engine/router/shell_route.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <vector>

namespace engine {

// One matched route of a location, outermost first.
struct MatchedRoute {
    const Route* route = nullptr;
    RouteState state;  // for an outer route: its own part of the path and the parameters so far
};

struct RouteMatch {
    std::vector<MatchedRoute> chain;
    int shellEntry = -1;  // index of the ShellRoute among the router's entries, or -1
    int branch = -1;      // branch within that shell
    RouteState state;     // the whole location

    const Route& leaf() const { return *chain.back().route; }
    bool inShell() const { return shellEntry >= 0; }
};

// Maps locations onto a route table. |entries| must outlive the matcher.
class RouteMatcher {
public:
    explicit RouteMatcher(const std::vector<RouteEntry>& entries) : entries_(entries) {}

    std::optional<RouteMatch> match(const QString& location, const QVariant& extra = {}) const;

    // The location split into path and query, without any route: what redirects see for a location
    // that matches nothing.
    static RouteState parse(const QString& location, const QVariant& extra = {});

private:
    struct Path {
        QStringList raw;      // segments as written, for locations
        QStringList decoded;  // segments percent-decoded, for comparison and parameters
    };
    static Path splitPath(const QString& path);
    bool matchRoutes(std::span<const Route> routes, const Path& path, int position, const QString& patternPrefix,
                     const QMap<QString, QString>& params, std::vector<MatchedRoute>& chain) const;

    const std::vector<RouteEntry>& entries_;
};

}  // namespace engine
