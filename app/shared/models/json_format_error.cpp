/*
 * Builds the message of a refused record and keeps the offending member's name for key().
 */
#include "shared/models/json_format_error.h"

namespace app {

// Both markers are filled in one pass, so a key that itself contains "%2" stays as it is. For "id"
// and "a number" the message is: type error: "id" must be a number.
JsonFormatError::JsonFormatError(const QString& key, const QString& expected)
    : std::runtime_error(
          QStringLiteral("type error: \"%1\" must be %2").arg(key, expected).toStdString()),
      key_(key) {}

}  // namespace app
