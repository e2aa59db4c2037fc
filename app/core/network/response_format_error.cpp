/*
 * Passes the text to the base class as UTF-8 for what().
 */
#include "core/network/response_format_error.h"

namespace app {

ResponseFormatError::ResponseFormatError(const QString& what)
    : std::runtime_error(what.toStdString()) {}

}  // namespace app
