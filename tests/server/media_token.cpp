/*
 * Reads the media server's settings from the environment and mints its join tokens, with Jwt
 * signing under the API secret.
 */
#include "media_token.h"

#include "jwt.h"

#include <QDateTime>
#include <QJsonObject>
#include <QProcessEnvironment>

namespace testserver {

namespace {

// Allows for clocks a little apart.
constexpr qint64 kNotBeforeSlackSeconds = 60;

}  // namespace

MediaRoomSettings MediaRoomSettings::fromEnvironment() {
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An unset variable gives an empty string, which isComplete counts as missing.
    return MediaRoomSettings{env.value(QStringLiteral("SFU_URL")),
                             env.value(QStringLiteral("SFU_API_KEY")),
                             env.value(QStringLiteral("SFU_API_SECRET"))};
}

QString mintMediaToken(const MediaRoomSettings& settings, const QString& room,
                       const QString& identity, const QString& name, qint64 lifetimeSeconds) {
    // The url is not needed for signing, so a token can be minted without it.
    if (settings.apiKey.isEmpty() || settings.apiSecret.isEmpty()) return QString();
    // One reading serves both limits: at 100000 with a lifetime of 21600, nbf is 99940 and exp is
    // 121600.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonObject payload{
        {QStringLiteral("iss"), settings.apiKey},
        {QStringLiteral("sub"), identity},
        {QStringLiteral("nbf"), now - kNotBeforeSlackSeconds},
        {QStringLiteral("exp"), now + lifetimeSeconds},
        {QStringLiteral("name"), name},
        {QStringLiteral("video"),
         QJsonObject{{QStringLiteral("room"), room}, {QStringLiteral("roomJoin"), true}}},
    };
    return Jwt(settings.apiSecret.toUtf8()).sign(payload);
}

}  // namespace testserver
