/*
 * Makes and checks HS256 tokens. sign joins a fixed header and the payload, both as base64url
 * JSON, and appends an HMAC of those two parts. verify recomputes that HMAC over everything before
 * the last dot, and only on a match lets decodePayload parse the middle part.
 */
#include "jwt.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>

namespace testserver {

namespace {

// verify compares signatures as encoded text, so both sides must be encoded with these same
// options.
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray encodeJson(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toBase64(kBase64Url);
}

std::optional<QByteArray> decodeBase64Url(const QByteArray& text) {
    // Without the abort flag Qt skips characters outside the alphabet, and malformed text would
    // still decode.
    auto result =
        QByteArray::fromBase64Encoding(text, kBase64Url | QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    return *result;
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    // Gathers differences over the full length, so the time taken does not depend on where the
    // first mismatch is.
    char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= char(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

QByteArray Jwt::signature(const QByteArray& signingInput) const {
    return QMessageAuthenticationCode::hash(signingInput, key_, QCryptographicHash::Sha256)
        .toBase64(kBase64Url);
}

QString Jwt::sign(const QJsonObject& payload) const {
    const QByteArray input =
        encodeJson(QJsonObject{{"alg", "HS256"}, {"typ", "JWT"}}) + '.' + encodeJson(payload);
    return QString::fromLatin1(input + '.' + signature(input));
}

std::optional<QJsonObject> Jwt::decodePayload(const QString& token) {
    const QList<QByteArray> parts = token.toLatin1().split('.');
    if (parts.size() != 3) return std::nullopt;
    const auto json = decodeBase64Url(parts[1]);
    if (!json) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

std::optional<QJsonObject> Jwt::verify(const QString& token) const {
    const QByteArray raw = token.toLatin1();
    const qsizetype lastDot = raw.lastIndexOf('.');
    // Two dots mean three parts. The header's "alg" is not read: the check is HMAC-SHA256 whatever
    // it says.
    if (lastDot <= 0 || raw.count('.') != 2) return std::nullopt;
    if (!constantTimeEquals(signature(raw.left(lastDot)), raw.mid(lastDot + 1)))
        return std::nullopt;
    return decodePayload(token);
}

}  // namespace testserver
