#pragma once

// First: navigator_key.h needs the complete Router for its inline accessor.
#include "engine/router/router.h"

#include "engine/router/navigator_key.h"

class QWidget;

namespace app {

// The key of the root navigator, above the main shell. Services without a screen of their own
// (sign-out, session end, notification taps, the region capture) navigate and open dialogs
// through it; the router of routerProvider binds to it.
extern engine::NavigatorKey rootNavigatorKey;

// The root router while it shows a page, else null: what every user checks before navigating.
engine::Router* mountedRootRouter();
// The page on top of the root navigator, for dialogs; null when nothing is mounted.
QWidget* rootNavigatorContext();

}  // namespace app
