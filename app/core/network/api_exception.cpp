/*
 * Fixes the what_ text at construction through toString(), which needs code_ and message_ to be
 * set first.
 */
#include "core/network/api_exception.h"

namespace app {

ApiException::ApiException(int code, QString message)
    : code_(code), message_(std::move(message)), what_(toString().toStdString()) {}

QString ApiException::toString() const {
    return QStringLiteral("ApiException(%1): %2").arg(code_).arg(message_);
}

}  // namespace app
