/*
 * Keeps routes in the order they were added and returns the first match, so a fixed path must be
 * added before a pattern that also matches it.
 */
#include "rest_router.h"

namespace testserver {

void RestRouter::add(const QString& method, const QString& pattern, Access access,
                     Handler handler) {
    routes_.append(Route{method.toUpper(), PathPattern(pattern), access, std::move(handler)});
}

std::optional<RestRouter::Match> RestRouter::find(const QString& method,
                                                  const QString& path) const {
    for (const Route& route : routes_) {
        if (route.method != method) continue;
        // The route pointer leads into routes_, so a Match must not be kept across a later add().
        if (auto params = route.pattern.match(path)) return Match{&route, std::move(*params)};
    }
    return std::nullopt;
}

}  // namespace testserver
