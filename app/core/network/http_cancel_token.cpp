/*
 * Cancels once: the flag is set before the signal goes out, and later calls do nothing.
 */
#include "core/network/http_cancel_token.h"

namespace app {

void HttpCancelToken::cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    emit cancelled();
}

}  // namespace app
