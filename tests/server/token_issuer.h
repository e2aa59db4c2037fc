#pragma once

#include "jwt.h"

#include <QHash>
#include <QString>
#include <optional>

namespace testserver {

struct TokenPair {
    QString accessToken;
    QString refreshToken;
    qint64 expiresIn = 0;  // seconds
};

// Issues JWT-shaped access tokens and opaque, single-use refresh tokens for a per-server random
// key.
class TokenIssuer {
public:
    static constexpr qint64 kDefaultAccessTokenLifetime = 3600;  // seconds

    TokenIssuer();

    // Zero or negative lifetimes give tokens that are already expired.
    void setAccessTokenLifetime(qint64 seconds) { lifetime_ = seconds; }
    qint64 accessTokenLifetime() const { return lifetime_; }

    TokenPair issue(qint64 userId);
    QString issueAccessToken(qint64 userId, qint64 lifetimeSeconds) const;
    // The user of a correctly signed, unexpired access token.
    std::optional<qint64> userForAccessToken(const QString& token) const;
    // Rotation: a refresh token works once.
    std::optional<qint64> consumeRefreshToken(const QString& token);
    void revokeRefreshTokensOf(qint64 userId);
    void revokeAllRefreshTokens() { refreshOwners_.clear(); }

private:
    static QByteArray digest(const QString& token);

    Jwt jwt_;
    qint64 lifetime_ = kDefaultAccessTokenLifetime;
    QHash<QByteArray, qint64>
        refreshOwners_;  // keyed by a digest so the tokens are not kept in clear
};

}  // namespace testserver
