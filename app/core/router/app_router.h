#pragma once

#include <chrono>

#include "engine/router/router.h"
#include "engine/state/provider.h"

namespace app {

// The page change of the lock and call screens.
inline constexpr std::chrono::milliseconds kOverlayFadeIn{200};
inline constexpr std::chrono::milliseconds kOverlayFadeOut{300};

// The application's router, built once per container, the first time the root view asks, on
// rootNavigatorKey. Routes: "/login", "/lock" and "/call" (both fading), and the main shell with
// four branches: "/home" (leading to the home location) and "/im", "/contact", "/meeting",
// "/profile". Every navigation passes the guards of redirectFor(); a change of the stored tokens
// runs them again for the location shown, except on the sign-in screen, which finishes its own
// flow.
extern const engine::Provider<engine::Router> routerProvider;

}  // namespace app
