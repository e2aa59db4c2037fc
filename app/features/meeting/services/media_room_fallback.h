#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace app {

// Where a meeting's media room is tried after the address the server handed out fails: the same
// host on the media server's plain default port.
inline constexpr int kMediaFallbackPort = 7880;

// "ws://" + host + ":7880" for |address|, or none: when it does not parse or has no host, when it
// already is plain on that port, and when it is an encrypted address of another computer (the
// token is never sent in the clear over the network).
std::optional<QString> buildWsFallback(const QString& address);

// The addresses to try, in order: |url| (already normalised), then its fallback when it differs.
QStringList mediaRoomCandidates(const QString& url);

// The host of |address| is this computer (127.0.0.1, ::1 or localhost).
bool isLoopbackAddress(const QString& address);

}  // namespace app
