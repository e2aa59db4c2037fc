#pragma once

#include <QJsonObject>
#include <QString>

// Readers the whiteboard messages need beyond shared/models/json_fields.h. Same rules: absent and
// null give the fallback, another JSON kind throws JsonFormatError.
namespace app::whiteboard_fields {

// True only for the JSON literal true; anything else (including "true") is false. Never throws.
bool readFlag(const QJsonObject& obj, const QString& key);
// Any JSON number.
double readReal(const QJsonObject& obj, const QString& key, double fallback);
// A 32-bit ARGB colour as an unsigned number (fraction dropped); out of range throws.
quint32 readColour(const QJsonObject& obj, const QString& key, quint32 fallback);

}  // namespace app::whiteboard_fields
