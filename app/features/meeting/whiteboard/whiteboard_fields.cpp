/*
 * Reads single members of a whiteboard JSON object, with a fallback for a missing number and an
 * exception for one that does not fit.
 */
#include "features/meeting/whiteboard/whiteboard_fields.h"

#include <limits>

#include "shared/models/json_fields.h"
#include "shared/models/json_format_error.h"

namespace app::whiteboard_fields {

bool readFlag(const QJsonObject& obj, const QString& key) {
    // An absent key gives an undefined value, which is not equal to true.
    return obj.value(key) == QJsonValue(true);
}

double readReal(const QJsonObject& obj, const QString& key, double fallback) {
    const QJsonValue v = obj.value(key);
    if (v.isUndefined() || v.isNull()) return fallback;
    if (!v.isDouble()) throw JsonFormatError(key, QStringLiteral("a number"));
    return v.toDouble();
}

quint32 readColour(const QJsonObject& obj, const QString& key, quint32 fallback) {
    const qint64 value = json_fields::readInt(obj, key, fallback);
    // Checked while still 64 bits wide: after the cast, 4294967296 would have become 0.
    if (value < 0 || value > std::numeric_limits<quint32>::max()) {
        throw JsonFormatError(key, QStringLiteral("a 32-bit colour"));
    }
    return static_cast<quint32>(value);
}

}  // namespace app::whiteboard_fields
