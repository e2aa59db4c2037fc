#pragma once

#include <QString>

namespace testserver {

// Where the media server (LiveKit protocol) runs and the key pair its join tokens are signed with.
// Never built in: given on the command line or in the environment.
struct MediaRoomSettings {
    QString url;        // "ws://127.0.0.1:PORT"
    QString apiKey;     // the token's issuer
    QString apiSecret;  // the HS256 key

    bool isComplete() const { return !url.isEmpty() && !apiKey.isEmpty() && !apiSecret.isEmpty(); }
    // SFU_URL, SFU_API_KEY and SFU_API_SECRET (the names the media test server reads).
    static MediaRoomSettings fromEnvironment();
};

// Lifetime of a minted join token.
inline constexpr qint64 kMediaTokenLifetimeSeconds = 6 * 3600;

// A join token for |room|: HS256 JWT issued by the API key, subject |identity|, with |name| and the
// "video" grant {room, roomJoin}. Empty when the settings lack a key or secret.
QString mintMediaToken(const MediaRoomSettings& settings, const QString& room,
                       const QString& identity, const QString& name,
                       qint64 lifetimeSeconds = kMediaTokenLifetimeSeconds);

}  // namespace testserver
