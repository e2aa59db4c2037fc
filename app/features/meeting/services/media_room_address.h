#pragma once

#include <QString>

namespace app {

// The address a media room is joined at, from the one the server handed out:
//  1. a "ws://" put in front of another scheme is dropped;
//  2. an address whose host is this computer (127.0.0.1 or localhost) names the server's own
//     machine, not the client's: it becomes |configuredUrl| (ServerConfig::livekitUrl), unless
//     that names this computer too;
//  3. "http://" becomes "ws://" and "https://" becomes "wss://".
QString normalizeMediaRoomAddress(const QString& address, const QString& configuredUrl);
// The same with the configured server's media address.
QString normalizeMediaRoomAddress(const QString& address);

}  // namespace app
