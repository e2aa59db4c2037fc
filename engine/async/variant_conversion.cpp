/*
 * Converts EncodableValue trees to and from Qt's QVariant and QJsonValue by recursing through
 * lists and maps. The outgoing functions visit the alternative a value holds, while the incoming
 * ones switch on the runtime type tag. fromVariant hands the QJson types to fromJson, so JSON
 * numbers follow one set of rules whichever way they arrive. Nothing is shared between calls. A
 * trip through JSON can change types: bytes come back as Base64 strings and the double 3.0 as the
 * int32 3.
 */
#include "engine/async/variant_conversion.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>
#include <cmath>
#include <limits>
#include <type_traits>

namespace engine {

namespace {

// Whole numbers below this magnitude fit in qint64.
constexpr double kInt64Limit = 9223372036854775808.0;  // 2^63

// The size is passed explicitly, so a string with embedded zero bytes is not cut at the first one.
QString toQString(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string toStdString(const QString& s) {
    return s.toStdString();
}

// Picks the narrower type by value: 2147483647 stays int32_t, 2147483648 becomes int64_t.
EncodableValue fromInteger(qint64 v) {
    if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
        return EncodableValue(static_cast<int32_t>(v));
    return EncodableValue(static_cast<int64_t>(v));
}

}  // namespace

QVariant toVariant(const EncodableValue& value) {
    return std::visit(
        [](const auto& v) -> QVariant {
            using T = std::decay_t<decltype(v)>;
            // With if constexpr only the branch matching T is instantiated, which is needed
            // because calls such as v.data() do not compile for the scalar types. The last else
            // handles maps, so an alternative added to the variant needs its own branch before it.
            if constexpr (std::is_same_v<T, std::monostate>) {
                return QVariant();
            } else if constexpr (std::is_same_v<T, bool>) {
                return QVariant(v);
            } else if constexpr (std::is_same_v<T, int32_t>) {
                // The two integer widths map to different QVariant type ids, which is how
                // fromVariant later restores the same width.
                return QVariant(static_cast<int>(v));
            } else if constexpr (std::is_same_v<T, int64_t>) {
                return QVariant(static_cast<qlonglong>(v));
            } else if constexpr (std::is_same_v<T, double>) {
                return QVariant(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return QVariant(toQString(v));
            } else if constexpr (std::is_same_v<T, EncodableBytes>) {
                // This QByteArray constructor copies the bytes, so the result does not depend on
                // the lifetime of the source value.
                return QVariant(QByteArray(reinterpret_cast<const char*>(v.data()),
                                           static_cast<qsizetype>(v.size())));
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                QVariantList list;
                list.reserve(static_cast<qsizetype>(v.size()));
                for (const auto& element : v) list.append(toVariant(element));
                return list;
            } else {
                QVariantMap map;
                // QVariantMap orders its entries by key, whatever order the source iterates in.
                for (const auto& [key, element] : v) map.insert(toQString(key), toVariant(element));
                return map;
            }
        },
        value.variant());
}

EncodableValue fromVariant(const QVariant& value) {
    if (!value.isValid()) return EncodableValue();
    switch (value.typeId()) {
        case QMetaType::Nullptr:
            return EncodableValue();
        case QMetaType::Bool:
            return EncodableValue(value.toBool());
        // Every value of these narrower types fits in int32_t; the largest UShort, for example, is
        // 65535.
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return EncodableValue(static_cast<int32_t>(value.toInt()));
        // The result is int64_t even for small values, so a uint 5 does not come back as int32_t.
        // UInt needs the room, since 4294967295 exceeds int32_t, and Long is 32 or 64 bits wide
        // depending on the platform.
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
            return EncodableValue(static_cast<int64_t>(value.toLongLong()));
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const qulonglong v = value.toULongLong();
            // Values above 2^63 - 1 have no int64_t form and become doubles, which may round:
            // 18446744073709551615 turns into 18446744073709551616.0. Smaller values stay exact.
            if (v > static_cast<qulonglong>(std::numeric_limits<int64_t>::max()))
                return EncodableValue(static_cast<double>(v));
            return EncodableValue(static_cast<int64_t>(v));
        }
        // Doubles stay doubles here even when whole, unlike in fromJson: a QVariant holding 5.0
        // gives the double 5.0.
        case QMetaType::Double:
        case QMetaType::Float:
            return EncodableValue(value.toDouble());
        case QMetaType::QString:
            return EncodableValue(toStdString(value.toString()));
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            return EncodableValue(EncodableBytes(bytes.begin(), bytes.end()));
        }
        case QMetaType::QStringList: {
            EncodableList list;
            for (const QString& s : value.toStringList()) list.emplace_back(toStdString(s));
            return EncodableValue(std::move(list));
        }
        case QMetaType::QVariantList: {
            EncodableList list;
            // The const local keeps the list alive during the loop and avoids detaching Qt's
            // implicitly shared data.
            const QVariantList source = value.toList();
            list.reserve(static_cast<size_t>(source.size()));
            for (const QVariant& element : source) list.push_back(fromVariant(element));
            return EncodableValue(std::move(list));
        }
        case QMetaType::QVariantMap: {
            EncodableMap map;
            // toMap() returns by value, so both iterators must come from this one local; calling
            // it once for each would compare iterators of different temporaries.
            const QVariantMap source = value.toMap();
            for (auto it = source.cbegin(); it != source.cend(); ++it)
                map.emplace(toStdString(it.key()), fromVariant(it.value()));
            return EncodableValue(std::move(map));
        }
        case QMetaType::QVariantHash: {
            EncodableMap map;
            // QVariantHash iterates in no defined order, so entries may be added to the map in any
            // sequence.
            const QVariantHash source = value.toHash();
            for (auto it = source.cbegin(); it != source.cend(); ++it)
                map.emplace(toStdString(it.key()), fromVariant(it.value()));
            return EncodableValue(std::move(map));
        }
        // JSON numbers go through fromJson's narrowing, so a QJsonValue of 5 becomes an int32_t
        // although JSON has a single number type.
        case QMetaType::QJsonValue:
            return fromJson(value.toJsonValue());
        case QMetaType::QJsonObject:
            return fromJson(QJsonValue(value.toJsonObject()));
        case QMetaType::QJsonArray:
            return fromJson(QJsonValue(value.toJsonArray()));
        // A document's root is an object or an array; one with neither, such as a null document,
        // gives null.
        case QMetaType::QJsonDocument: {
            const QJsonDocument doc = value.toJsonDocument();
            if (doc.isObject()) return fromJson(QJsonValue(doc.object()));
            if (doc.isArray()) return fromJson(QJsonValue(doc.array()));
            return EncodableValue();
        }
        default:
            break;
    }
    // Last resort for types without a case above, for example QUrl, which arrives as its text. The
    // original type is lost, so converting back yields a QString.
    if (value.canConvert<QString>()) return EncodableValue(toStdString(value.toString()));
    return EncodableValue();
}

QJsonValue toJson(const EncodableValue& value) {
    return std::visit(
        [](const auto& v) -> QJsonValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                // Null rather than Undefined, because QJsonObject::insert() with an Undefined
                // value removes the key instead of storing it.
                return QJsonValue(QJsonValue::Null);
            } else if constexpr (std::is_same_v<T, bool>) {
                return QJsonValue(v);
            } else if constexpr (std::is_same_v<T, int32_t>) {
                return QJsonValue(static_cast<int>(v));
            } else if constexpr (std::is_same_v<T, int64_t>) {
                return QJsonValue(static_cast<qint64>(v));
            } else if constexpr (std::is_same_v<T, double>) {
                // JSON has no notation for NaN or infinity.
                return std::isfinite(v) ? QJsonValue(v) : QJsonValue(QJsonValue::Null);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return QJsonValue(toQString(v));
            } else if constexpr (std::is_same_v<T, EncodableBytes>) {
                const QByteArray raw(reinterpret_cast<const char*>(v.data()),
                                     static_cast<qsizetype>(v.size()));
                // Base64 output is plain ASCII, so reading it as Latin-1 loses nothing. The bytes
                // 1, 2, 3 become "AQID", which fromJson returns as an ordinary string because
                // nothing marks it as bytes.
                return QJsonValue(QString::fromLatin1(raw.toBase64()));
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                QJsonArray array;
                for (const auto& element : v) array.append(toJson(element));
                return array;
            } else {
                QJsonObject object;
                for (const auto& [key, element] : v) object.insert(toQString(key), toJson(element));
                return object;
            }
        },
        value.variant());
}

EncodableValue fromJson(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Bool:
            return EncodableValue(value.toBool());
        case QJsonValue::Double: {
            // Only whole numbers strictly inside ±2^63 take the integer path: 3.0 gives int32_t 3,
            // 5e9 gives int64_t 5000000000, while 2.5 and 1e300 remain doubles. The magnitude test
            // must come before the cast to qint64, which is undefined for a double out of range.
            const double d = value.toDouble();
            // toInteger() is exact for values that were made from integers.
            if (std::trunc(d) == d && std::fabs(d) < kInt64Limit)
                return fromInteger(value.toInteger(static_cast<qint64>(d)));
            return EncodableValue(d);
        }
        case QJsonValue::String:
            return EncodableValue(toStdString(value.toString()));
        case QJsonValue::Array: {
            EncodableList list;
            for (const QJsonValue& element : value.toArray()) list.push_back(fromJson(element));
            return EncodableValue(std::move(list));
        }
        case QJsonValue::Object: {
            EncodableMap map;
            // The const local keeps the object alive for both iterators and selects the const
            // overloads of begin() and end().
            const QJsonObject object = value.toObject();
            for (auto it = object.begin(); it != object.end(); ++it)
                map.emplace(toStdString(it.key()), fromJson(it.value()));
            return EncodableValue(std::move(map));
        }
        // Undefined, which Qt returns for a missing key, is treated like an explicit null.
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            break;
    }
    return EncodableValue();
}

}  // namespace engine
