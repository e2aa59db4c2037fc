#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <chrono>
#include <optional>

namespace engine {
class BinaryMessenger;
class NavigatorKey;
class WindowControl;
}  // namespace engine

namespace app {

class WindowGeometrySaver;

// What one region capture works with: the messenger on which the host answers
// "tavrin.screenshot", the main window, the navigator that shows the overlay, and the geometry
// saver that must not remember the full-screen bounds.
struct RegionCaptureHost {
    static constexpr std::chrono::milliseconds kHideDelay{350};

    engine::BinaryMessenger* messenger = nullptr;
    engine::WindowControl* window = nullptr;
    engine::NavigatorKey* navigator = nullptr;
    WindowGeometrySaver* geometrySaver = nullptr;
    // How long the hidden window gets to leave the screen before it is captured.
    std::chrono::milliseconds hideDelay = kHideDelay;

    // The main engine's messenger and window, the root navigator and the run's saver.
    static RegionCaptureHost forMainWindow();
};

// Hides the main window, has the host capture the primary screen, lets the user select a
// rectangle of it full-screen and answers that part as PNG bytes; none when the user cancels or
// anything fails. The window returns to its bounds and the host's bitmap file is deleted on every
// path. A capture started while another one runs answers none at once.
QCoro::Task<std::optional<QByteArray>> startRegionCapture();
QCoro::Task<std::optional<QByteArray>> startRegionCapture(RegionCaptureHost host);

// True from the start of a capture until its result is known.
bool isRegionCaptureRunning();

}  // namespace app
