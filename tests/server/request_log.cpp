/*
 * Counts logged requests by upper-cased method and by route path, so API calls are counted under
 * the path without its prefix.
 */
#include "request_log.h"

#include "path_pattern.h"

namespace testserver {

int RequestLog::count(const QString& method, const QString& pathPattern) const {
    const PathPattern pattern(pathPattern);
    const QString wanted = method.toUpper();
    int n = 0;
    for (const RestRequest& r : entries_) {
        if (wanted != QLatin1String("*") && r.method != wanted) continue;
        if (pattern.match(r.routePath)) ++n;
    }
    return n;
}

}  // namespace testserver
