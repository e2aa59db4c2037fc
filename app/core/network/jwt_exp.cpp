/*
 * Reads the expiry out of a token by narrowing it step by step: split, check for ASCII, decode,
 * parse, range check. Each step that fails returns nullopt, so a caller needs no exception
 * handling for a malformed token. Only the middle part is examined.
 */
#include "core/network/jwt_exp.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cmath>

namespace app {
namespace {

// Beyond this a double no longer converts to qint64 safely.
constexpr double kMaxExp = 9.0e15;

}  // namespace

std::optional<qint64> jwtExp(const QString& token) {
    const QStringList parts = token.split(u'.');
    if (parts.size() != 3) return std::nullopt;
    const QString& payload = parts.at(1);
    if (payload.isEmpty()) return std::nullopt;
    // Checked before toLatin1, which cannot represent every character and would change the payload
    // silently.
    for (const QChar c : payload) {
        if (c.unicode() > 0x7f) return std::nullopt;
    }

    // Tokens usually omit the padding, so it is restored to a multiple of four: 18 characters get
    // two "=", 20 get none.
    QByteArray encoded = payload.toLatin1();
    while (encoded.size() % 4 != 0) encoded.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(
        encoded, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;

    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonValue exp = doc.object().value(QLatin1String("exp"));
    if (!exp.isDouble()) return std::nullopt;
    // Drops the fraction, so 1700000000.9 gives 1700000000; the range is checked before the cast
    // because converting a double that does not fit is undefined.
    const double value = std::trunc(exp.toDouble());
    if (std::abs(value) > kMaxExp) return std::nullopt;
    return static_cast<qint64>(value);
}

}  // namespace app
