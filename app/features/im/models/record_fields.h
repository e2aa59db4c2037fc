#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// Readers the chat records need beyond shared/models/json_fields.h. Same rules: absent and null
// give the fallback, another JSON kind throws JsonFormatError.
namespace app::record_fields {

// An array of numbers, each cut to its integer part; empty when absent or null.
QList<qint64> readIntList(const QJsonObject& obj, const QString& key);

// True only when the member is the JSON literal true (1, "1" and "true" do not count); never
// throws.
bool isTrue(const QJsonObject& obj, const QString& key);

// Whether the member is there with a value (not absent, not null).
bool isPresent(const QJsonObject& obj, const QString& key);

}  // namespace app::record_fields
