#pragma once

#include <QJsonValue>
#include <QVariant>

#include "engine/codec/encodable_value.h"

namespace engine {

// Channel values to Qt values and back.
//   null <-> invalid QVariant (or nullptr), bool <-> bool, int32 <-> int, int64 <-> qint64,
//   double <-> double, string <-> QString, bytes <-> QByteArray, list <-> QVariantList,
//   map <-> QVariantMap.
// fromVariant also takes the other integer and floating types, QStringList, QVariantHash and
// the QJson types; any other type that converts to QString becomes a string, the rest null.
QVariant toVariant(const EncodableValue& value);
EncodableValue fromVariant(const QVariant& value);

// JSON has only one number type and no bytes: non-finite doubles become null and bytes Base64
// strings. From JSON, a whole number that fits becomes int32 or else int64, any other number a
// double.
QJsonValue toJson(const EncodableValue& value);
EncodableValue fromJson(const QJsonValue& value);

}  // namespace engine
