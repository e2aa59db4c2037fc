#pragma once

#include <functional>

namespace app {

// The seam the router fills: going to "/login" when the root navigator has a mounted view. Unset:
// nothing.
struct SignInRoute {
    static inline std::function<void()> go;
};

inline void goToSignIn() {
    if (SignInRoute::go) SignInRoute::go();
}

}  // namespace app
