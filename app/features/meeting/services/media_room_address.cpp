#include "features/meeting/services/media_room_address.h"

#include <QUrl>

#include "core/storage/server_config.h"

namespace app {

namespace {

bool startsWith(const QString& text, const char* prefix) {
    return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// Decided on the parsed host, so that a token or a path that mentions "localhost" is left alone.
bool namesLoopbackHost(const QString& address) {
    const QString host = QUrl(address, QUrl::StrictMode).host();
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           host == QLatin1String("127.0.0.1");
}

}  // namespace

QString normalizeMediaRoomAddress(const QString& address, const QString& configuredUrl) {
    QString u = address.trimmed();
    constexpr int kWsPrefix = 5;  // "ws://"
    if (startsWith(u, "ws://")) {
        const QString rest = u.mid(kWsPrefix);
        if (startsWith(rest, "ws://") || startsWith(rest, "wss://") ||
            startsWith(rest, "http://") || startsWith(rest, "https://"))
            u = rest;
    }
    // A server on this computer means what it says: its loopback address is the right one (and
    // keeps its port, which the configured address would not know).
    if (namesLoopbackHost(u) && !namesLoopbackHost(configuredUrl)) u = configuredUrl;
    if (startsWith(u, "http://"))
        u = QStringLiteral("ws://") + u.mid(7);
    else if (startsWith(u, "https://"))
        u = QStringLiteral("wss://") + u.mid(8);
    return u;
}

QString normalizeMediaRoomAddress(const QString& address) {
    return normalizeMediaRoomAddress(address, ServerConfig::instance().livekitUrl());
}

}  // namespace app
