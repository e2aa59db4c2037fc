#pragma once

#include <QString>
#include <optional>

namespace app {

// The "exp" claim (seconds since the epoch, truncated) of a JWT-shaped token: three "."-separated
// parts whose middle one is base64url-encoded JSON. Anything else gives none.
std::optional<qint64> jwtExp(const QString& token);

}  // namespace app
