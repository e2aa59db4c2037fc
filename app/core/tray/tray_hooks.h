#pragma once

#include <QCoroTask>
#include <functional>

namespace app {

// The seam the tray service fills: setting the tray menu again in the current language. Unset:
// nothing.
struct TrayHooks {
    static inline std::function<QCoro::Task<void>()> refreshMenu;
};

inline QCoro::Task<void> refreshTrayMenu() {
    if (TrayHooks::refreshMenu) co_await TrayHooks::refreshMenu();
}

}  // namespace app
