#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace testserver {

// Compact JWS tokens (header.payload.signature, base64url) signed with HMAC-SHA256.
class Jwt {
public:
    explicit Jwt(QByteArray key) : key_(std::move(key)) {}

    QString sign(const QJsonObject& payload) const;
    // The payload when the token is well formed and carries this key's signature; expiry is not
    // checked.
    std::optional<QJsonObject> verify(const QString& token) const;
    // The payload of any well-formed token, signature unchecked (for tests that read "exp").
    static std::optional<QJsonObject> decodePayload(const QString& token);

private:
    QByteArray signature(const QByteArray& signingInput) const;

    QByteArray key_;
};

}  // namespace testserver
