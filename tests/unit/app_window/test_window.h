#pragma once

#include <QWidget>
#include <memory>

#include "engine/window/window_control.h"
#include "tests/support/await.h"

namespace app::testing {

// A shown, frameless top-level window with window control over it, like the application's.
struct TestWindow {
    std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
    std::unique_ptr<engine::WindowControl> control;

    explicit TestWindow(QSize size = {900, 600}) {
        widget->resize(size);
        control = std::make_unique<engine::WindowControl>(widget.get());
        control->setFrameless(true);
        widget->show();
        testing_support::waitUntil([&] { return widget->isVisible(); });
    }
    ~TestWindow() {
        control.reset();
        widget.reset();
    }

    // Waits until the platform reports the window at |bounds|.
    bool settlesAt(const QRect& bounds) {
        return testing_support::waitUntil([&] { return control->bounds() == bounds; },
                                          std::chrono::milliseconds(2000));
    }
};

}  // namespace app::testing
