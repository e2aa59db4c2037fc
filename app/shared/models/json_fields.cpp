/*
 * Reads typed members out of JSON objects for the models. Each reader looks the key up once,
 * settles the missing case, then checks the kind and throws a JsonFormatError naming the key when
 * it is wrong. The check functions apply the same test without returning a value.
 */
#include "shared/models/json_fields.h"

#include <cmath>
#include <limits>

#include "shared/models/json_format_error.h"

namespace app::json_fields {

namespace {

// value() gives undefined for an absent key, so absent and explicit null are treated alike.
bool isMissing(const QJsonValue& v) {
    return v.isUndefined() || v.isNull();
}

// Doubles at or beyond 2^63 have no integer part that fits.
constexpr double kInt64Bound = 9223372036854775808.0;

}  // namespace

qint64 readInt(const QJsonObject& obj, const QString& key, qint64 fallback) {
    const QJsonValue v = obj.value(key);
    if (isMissing(v)) return fallback;
    if (!v.isDouble()) throw JsonFormatError(key, QStringLiteral("a number"));
    // Whole numbers keep all their digits; reals are cut towards zero.
    constexpr qint64 kNotWhole = std::numeric_limits<qint64>::min();
    // The lowest qint64 doubles as the "not whole" mark. If it is the real value, the double path
    // below still returns it, as -2^63 is exact.
    const qint64 whole = v.toInteger(kNotWhole);
    if (whole != kNotWhole) return whole;
    // 2.9 gives 2 and -2.9 gives -2.
    const double d = std::trunc(v.toDouble());
    if (!std::isfinite(d) || d >= kInt64Bound || d < -kInt64Bound) {
        throw JsonFormatError(key, QStringLiteral("a number in range"));
    }
    return static_cast<qint64>(d);
}

QString readText(const QJsonObject& obj, const QString& key, const QString& fallback) {
    const QJsonValue v = obj.value(key);
    if (isMissing(v)) return fallback;
    if (!v.isString()) throw JsonFormatError(key, QStringLiteral("a text"));
    return v.toString();
}

std::optional<QJsonObject> readObject(const QJsonObject& obj, const QString& key) {
    const QJsonValue v = obj.value(key);
    if (isMissing(v)) return std::nullopt;
    if (!v.isObject()) throw JsonFormatError(key, QStringLiteral("an object"));
    return v.toObject();
}

// Unlike readObject, absent or null throws here too.
QJsonObject requireObject(const QJsonObject& obj, const QString& key) {
    const QJsonValue v = obj.value(key);
    if (!v.isObject()) throw JsonFormatError(key, QStringLiteral("an object"));
    return v.toObject();
}

QJsonArray readArray(const QJsonObject& obj, const QString& key) {
    const QJsonValue v = obj.value(key);
    if (isMissing(v)) return {};
    if (!v.isArray()) throw JsonFormatError(key, QStringLiteral("a list"));
    return v.toArray();
}

std::optional<QDateTime> readDateTime(const QJsonObject& obj, const QString& key) {
    const QJsonValue v = obj.value(key);
    if (isMissing(v)) return std::nullopt;
    if (!v.isString()) throw JsonFormatError(key, QStringLiteral("a text"));
    const QDateTime parsed = QDateTime::fromString(v.toString().trimmed(), Qt::ISODateWithMs);
    // Text that is no ISO date counts as absent, while a non-text member throws.
    if (!parsed.isValid()) return std::nullopt;
    // 10:00+02:00 becomes 08:00 UTC.
    return parsed.toUTC();
}

void checkNumber(const QJsonObject& obj, const QString& key) {
    const QJsonValue v = obj.value(key);
    if (!isMissing(v) && !v.isDouble()) throw JsonFormatError(key, QStringLiteral("a number"));
}

void checkText(const QJsonObject& obj, const QString& key) {
    const QJsonValue v = obj.value(key);
    if (!isMissing(v) && !v.isString()) throw JsonFormatError(key, QStringLiteral("a text"));
}

}  // namespace app::json_fields
