/*
 * Turns a location into a normalised path and query, then searches the route table depth first for
 * a chain of routes that uses up the whole path. match() tries the entries in declared order, a
 * shell's branches in their place, and stops at the first that fits; matchRoutes() recurses into
 * child routes and takes a route off the chain again when none of its children fit. Segments are
 * kept both as written and decoded.
 */
#include "engine/router/route_matcher.h"

#include <QUrl>
#include <QUrlQuery>

namespace engine {

namespace {

QString joinPath(const QStringList& segments, int count) {
    // A count of -1 takes all segments; with none the result is "/".
    return QLatin1Char('/') + segments.mid(0, count).join(QLatin1Char('/'));
}

// "/im" and "chat/:id" give "/im/chat/:id"; a prefix of "/" is dropped so that no double slash
// appears.
QString joinPattern(const QString& prefix, const QString& path) {
    QString relative = path;
    while (relative.startsWith(QLatin1Char('/'))) relative.remove(0, 1);
    while (relative.endsWith(QLatin1Char('/'))) relative.chop(1);
    if (relative.isEmpty()) return prefix.isEmpty() ? QStringLiteral("/") : prefix;
    return (prefix == QLatin1String("/") ? QString() : prefix) + QLatin1Char('/') + relative;
}

}  // namespace

RouteMatcher::Path RouteMatcher::splitPath(const QString& path) {
    Path result;
    result.raw = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Decoding after the split keeps a %2F inside its segment instead of making it a separator.
    for (const QString& segment : result.raw) result.decoded << QUrl::fromPercentEncoding(segment.toUtf8());
    return result;
}

// "im//chat/42/?focus=7#top" gives the path "/im/chat/42" and the location "/im/chat/42?focus=7".
RouteState RouteMatcher::parse(const QString& location, const QVariant& extra) {
    QString rest = location.trimmed();
    // The fragment goes first, so a '?' inside it starts no query.
    if (const qsizetype hash = rest.indexOf(QLatin1Char('#')); hash >= 0) rest.truncate(hash);
    QString queryText;
    if (const qsizetype question = rest.indexOf(QLatin1Char('?')); question >= 0) {
        queryText = rest.mid(question + 1);
        rest.truncate(question);
    }

    RouteState state;
    state.path = joinPath(splitPath(rest).raw, -1);
    state.location = state.path;
    if (!queryText.isEmpty()) {
        state.location += QLatin1Char('?') + queryText;
        const QUrlQuery query(queryText);
        // For a repeated key the last value wins.
        for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) state.query.insert(key, value);
    }
    state.extra = extra;
    return state;
}

std::optional<RouteMatch> RouteMatcher::match(const QString& location, const QVariant& extra) const {
    const RouteState parsed = parse(location, extra);
    const Path path = splitPath(parsed.path);

    RouteMatch result;
    for (int entry = 0; entry < static_cast<int>(entries_.size()); ++entry) {
        if (const auto* route = std::get_if<Route>(&entries_[entry])) {
            if (matchRoutes(std::span<const Route>(route, 1), path, 0, QString(), {}, result.chain)) break;
        } else {
            const auto& shell = std::get<ShellRoute>(entries_[entry]);
            for (int branch = 0; branch < static_cast<int>(shell.branches.size()); ++branch) {
                if (matchRoutes(shell.branches[branch].routes, path, 0, QString(), {}, result.chain)) {
                    result.shellEntry = entry;
                    result.branch = branch;
                    break;
                }
            }
            if (result.inShell()) break;
        }
    }
    if (result.chain.empty()) return std::nullopt;

    result.state = parsed;
    result.state.pattern = result.chain.back().state.pattern;
    result.state.params = result.chain.back().state.params;
    // Only the innermost route gets the whole location with query and extra; outer ones keep their
    // own part.
    result.chain.back().state = result.state;
    return result;
}

// Appends the routes that fit from |position| on to |chain|; on failure the chain is left as it
// was.
bool RouteMatcher::matchRoutes(std::span<const Route> routes, const Path& path, int position,
                               const QString& patternPrefix, const QMap<QString, QString>& params,
                               std::vector<MatchedRoute>& chain) const {
    for (const Route& route : routes) {
        const QStringList pattern = route.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        const int end = position + static_cast<int>(pattern.size());
        if (end > path.decoded.size()) continue;

        QMap<QString, QString> routeParams = params;
        bool fits = true;
        for (int i = 0; i < pattern.size() && fits; ++i) {
            const QString& wanted = pattern[i];
            const QString& actual = path.decoded[position + i];
            if (wanted.startsWith(QLatin1Char(':'))) {
                routeParams.insert(wanted.mid(1), actual);
            } else {
                fits = wanted == actual;
            }
        }
        if (!fits) continue;

        MatchedRoute matched;
        matched.route = &route;
        matched.state.path = joinPath(path.raw, end);
        matched.state.location = matched.state.path;
        matched.state.pattern = joinPattern(patternPrefix, route.path);
        matched.state.params = routeParams;
        chain.push_back(matched);
        // A route with an empty path uses no segment: "/" ends here, while for "/im" its children
        // are tried from position 0.
        if (end == path.decoded.size()) return true;
        if (matchRoutes(route.routes, path, end, matched.state.pattern, routeParams, chain)) return true;
        chain.pop_back();
    }
    return false;
}

}  // namespace engine
