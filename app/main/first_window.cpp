/*
 * Picks the first window's shape as plain data, then applies it to the window; planning touches no
 * window, so the caller can act on the plan before anything shows.
 */
#include "main/first_window.h"

#include "engine/window/window_control.h"

namespace app {

FirstWindowPlan planFirstWindow(bool signedIn, const MainWindowGeometry& saved) {
    if (!signedIn) {
        // Saved bounds are ignored here: a remembered position of (200, 100) still gives a centred
        // sign-in window.
        return {.kind = FirstWindowPlan::Kind::signIn,
                .size = kSignInWindowSize,
                .minimumSize = kSignInWindowMinimumSize,
                .position = std::nullopt};
    }
    return {.kind = FirstWindowPlan::Kind::main,
            .size = saved.size,
            .minimumSize = kMainWindowMinimumSize,
            .position = saved.position};
}

void showFirstWindow(engine::WindowControl* window, const FirstWindowPlan& plan) {
    if (!window) return;
    window->setTitle(QString::fromLatin1(kMainWindowTitle));
    window->setMinimumSize(plan.minimumSize);
    window->setSize(plan.size);
    if (plan.position) {
        window->setPosition(*plan.position);
        // Must follow setPosition, since it corrects the position set there.
        ensureWindowOnScreen(window);
    } else {
        window->center();
    }
    window->show();
    window->focus();
}

}  // namespace app
