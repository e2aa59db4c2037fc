#include "core/utils/time_format.h"

namespace app::time_format {

std::optional<QDateTime> parseIso(const QString& text) {
    const QDateTime parsed = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!parsed.isValid()) return std::nullopt;
    return parsed.toUTC();
}

QDateTime nowUtc() {
    return QDateTime::currentDateTimeUtc();
}

QDateTime fromEpochMs(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

qint64 toEpochMs(const QDateTime& instant) {
    return instant.toMSecsSinceEpoch();
}

QDateTime toLocal(const QDateTime& instant) {
    return instant.toLocalTime();
}

QString formatLocal(const QDateTime& instant, QStringView pattern) {
    if (!instant.isValid()) return {};
    return instant.toLocalTime().toString(pattern);
}

}  // namespace app::time_format
