#pragma once

#include <QCoroTask>
#include <functional>

namespace app {

// The seam the window-geometry service fills: switching the main window between the sign-in size
// and the main-window size. Unset hooks do nothing.
struct WindowSizing {
    static inline std::function<QCoro::Task<void>()> expandToMain;
    static inline std::function<QCoro::Task<void>()> shrinkToLogin;
};

inline QCoro::Task<void> expandWindowToMain() {
    if (WindowSizing::expandToMain) co_await WindowSizing::expandToMain();
}

inline QCoro::Task<void> shrinkWindowToLogin() {
    if (WindowSizing::shrinkToLogin) co_await WindowSizing::shrinkToLogin();
}

}  // namespace app
