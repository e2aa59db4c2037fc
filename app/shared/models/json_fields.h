#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>

// Readers for the members of a server record. Absent and null members give the fallback; a member
// of another JSON kind throws JsonFormatError, which fails the whole record.
namespace app::json_fields {

// Any JSON number, cut to its integer part.
qint64 readInt(const QJsonObject& obj, const QString& key, qint64 fallback = 0);
QString readText(const QJsonObject& obj, const QString& key, const QString& fallback = {});
// An object member, or none when absent or null.
std::optional<QJsonObject> readObject(const QJsonObject& obj, const QString& key);
// An object member that must be there.
QJsonObject requireObject(const QJsonObject& obj, const QString& key);
// A list member (empty when absent or null).
QJsonArray readArray(const QJsonObject& obj, const QString& key);
// A text holding an ISO-8601 date-time, in UTC; a text that does not parse gives none.
std::optional<QDateTime> readDateTime(const QJsonObject& obj, const QString& key);

// Members that are checked for their kind but not kept.
void checkNumber(const QJsonObject& obj, const QString& key);
void checkText(const QJsonObject& obj, const QString& key);

}  // namespace app::json_fields
