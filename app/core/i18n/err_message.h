#pragma once

#include <QString>
#include <optional>

namespace app {

// The text shown for a refused server call: the pack text of "err.<code>" when a pack has one, else
// the server's own message (unless empty or "success"), else the text of "err.unknown".
QString errMessage(int code, const std::optional<QString>& message = std::nullopt);

}  // namespace app
