/*
 * Adds the list, flag and presence readers that the chat records use on top of the shared JSON
 * ones. The list reader is strict about its elements, while the two tests just answer false for
 * what does not fit.
 */
#include "features/im/models/record_fields.h"

#include <QJsonArray>

#include "shared/models/json_fields.h"
#include "shared/models/json_format_error.h"

namespace app::record_fields {

QList<qint64> readIntList(const QJsonObject& obj, const QString& key) {
    const QJsonArray array = json_fields::readArray(obj, key);
    QList<qint64> values;
    values.reserve(array.size());
    for (const QJsonValue& element : array) {
        // Checked before readInt because that would turn a null element into its fallback instead
        // of rejecting it.
        if (!element.isDouble()) throw JsonFormatError(key, QStringLiteral("a list of numbers"));
        // Reuses the number rule (truncation, range) through a one-member object.
        values.append(json_fields::readInt(QJsonObject{{key, element}}, key));
    }
    return values;
}

bool isTrue(const QJsonObject& obj, const QString& key) {
    const QJsonValue v = obj.value(key);
    return v.isBool() && v.toBool();
}

bool isPresent(const QJsonObject& obj, const QString& key) {
    const QJsonValue v = obj.value(key);
    return !v.isUndefined() && !v.isNull();
}

}  // namespace app::record_fields
