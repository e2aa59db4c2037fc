/*
 * Gives out the root router or its current page only while both exist, so a bound router without a
 * page counts as nothing mounted.
 */
#include "core/navigation/root_navigator.h"

#include "engine/router/router.h"

namespace app {

engine::NavigatorKey rootNavigatorKey;

engine::Router* mountedRootRouter() {
    engine::Router* router = rootNavigatorKey.router();
    return router && rootNavigatorKey.currentPage() ? router : nullptr;
}

QWidget* rootNavigatorContext() {
    return rootNavigatorKey.router() ? rootNavigatorKey.currentPage() : nullptr;
}

}  // namespace app
