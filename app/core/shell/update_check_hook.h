#pragma once

#include <QWidget>
#include <functional>

namespace app {

// The seam the updater fills: the manual update check, run with a screen to show its dialogs
// over. Unset: nothing.
struct UpdateCheckHook {
    static inline std::function<void(QWidget* context)> checkManually;
};

}  // namespace app
