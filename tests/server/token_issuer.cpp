/*
 * Access tokens are signed and carry their own user and expiry, so checking one needs the key but
 * no stored state. Refresh tokens are random text that counts only while its digest is in
 * refreshOwners_: issue() adds the digest, and consumeRefreshToken() and the revoke methods remove
 * it. Revoking therefore leaves access tokens already issued usable until their "exp".
 */
#include "token_issuer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>

namespace testserver {

namespace {

constexpr int kKeyBytes = 32;
constexpr int kRefreshTokenBytes = 32;
constexpr int kTokenIdBytes = 12;

QByteArray randomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    for (char& b : bytes) b = char(QRandomGenerator::system()->bounded(256));
    return bytes;
}

QString randomText(int byteCount) {
    return QString::fromLatin1(randomBytes(byteCount).toBase64(QByteArray::Base64UrlEncoding |
                                                               QByteArray::OmitTrailingEquals));
}

}  // namespace

// Each issuer signs with its own key, so a token from one instance fails verification in another.
TokenIssuer::TokenIssuer() : jwt_(randomBytes(kKeyBytes)) {}

QByteArray TokenIssuer::digest(const QString& token) {
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
}

QString TokenIssuer::issueAccessToken(qint64 userId, qint64 lifetimeSeconds) const {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return jwt_.sign(QJsonObject{
        {"sub", QString::number(userId)},
        {"uid", userId},
        {"typ", "access"},
        {"iat", now},
        {"exp", now + lifetimeSeconds},
        {"jti", randomText(kTokenIdBytes)},  // two tokens issued in the same second still differ
    });
}

TokenPair TokenIssuer::issue(qint64 userId) {
    TokenPair pair;
    pair.accessToken = issueAccessToken(userId, lifetime_);
    pair.refreshToken = randomText(kRefreshTokenBytes);
    pair.expiresIn = lifetime_;
    refreshOwners_.insert(digest(pair.refreshToken), userId);
    return pair;
}

std::optional<qint64> TokenIssuer::userForAccessToken(const QString& token) const {
    const auto payload = jwt_.verify(token);
    if (!payload || payload->value("typ").toString() != QLatin1String("access"))
        return std::nullopt;
    // The second named by "exp" already counts as expired: issued at 1000 with lifetime 0, "exp"
    // is 1000 and 1000 <= 1000 refuses it at once.
    if (qint64(payload->value("exp").toDouble()) <= QDateTime::currentSecsSinceEpoch())
        return std::nullopt;
    bool ok = false;
    // The user is read from the decimal text in "sub", not from "uid"; text that is no number
    // refuses the token.
    const qint64 userId = payload->value("sub").toString().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return userId;
}

std::optional<qint64> TokenIssuer::consumeRefreshToken(const QString& token) {
    if (token.isEmpty()) return std::nullopt;
    auto it = refreshOwners_.find(digest(token));
    if (it == refreshOwners_.end()) return std::nullopt;
    // Copied out first, since erase() invalidates the iterator.
    const qint64 userId = *it;
    refreshOwners_.erase(it);
    return userId;
}

void TokenIssuer::revokeRefreshTokensOf(qint64 userId) {
    for (auto it = refreshOwners_.begin(); it != refreshOwners_.end();) {
        if (*it == userId)
            it = refreshOwners_.erase(it);
        else
            ++it;
    }
}

}  // namespace testserver
