/*
 * Answers from the bound router, and with null once it is gone.
 */
#include "engine/router/navigator_key.h"

#include "engine/router/router.h"

namespace engine {

Router* NavigatorKey::router() const { return router_; }

QWidget* NavigatorKey::currentPage() const { return router_ ? router_->currentPage() : nullptr; }

}  // namespace engine
