/*
 * Matches paths against a pattern segment by segment. Both sides are split the same way with empty
 * segments dropped, so leading, trailing and doubled slashes make no difference.
 */
#include "path_pattern.h"

namespace testserver {

namespace {

QStringList splitPath(const QString& path) {
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

}  // namespace

PathPattern::PathPattern(const QString& pattern) : text_(pattern), segments_(splitPath(pattern)) {}

std::optional<QHash<QString, QString>> PathPattern::match(const QString& path) const {
    const QStringList parts = splitPath(path);
    QHash<QString, QString> params;
    for (qsizetype i = 0; i < segments_.size(); ++i) {
        const QString& segment = segments_[i];
        if (segment == QLatin1String("*") && i == segments_.size() - 1) return params;
        if (i >= parts.size()) return std::nullopt;
        if (segment.startsWith(QLatin1Char('{')) && segment.endsWith(QLatin1Char('}'))) {
            params.insert(segment.mid(1, segment.size() - 2), parts[i]);
        } else if (segment != parts[i]) {
            return std::nullopt;
        }
    }
    // Only a path longer than the pattern can fail here.
    if (parts.size() != segments_.size()) return std::nullopt;
    return params;
}

}  // namespace testserver
