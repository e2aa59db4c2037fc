#pragma once

#include <QString>

namespace app {

// Replaces the secrets that requests and replies carry with "***" before a text reaches a log:
// bearer tokens and Authorization header values, the values of "access_token", "refresh_token",
// "password", "old_password" and "new_password" (JSON, query and "key: value" forms) and the
// value of every "token=" query parameter.
QString scrubSecrets(const QString& text);

}  // namespace app
