#pragma once

#include <QCoroTask>

namespace app {

// The owner of the tray icon for the whole run. No icon is shown yet: init() leaves the service
// not ready, so minimising keeps its ordinary meaning and the window events have nothing to stop.
class TrayService {
public:
    static TrayService& instance();

    TrayService(const TrayService&) = delete;
    TrayService& operator=(const TrayService&) = delete;

    // Shows the icon with its menu; once it succeeded, later calls do nothing.
    QCoro::Task<void> init();
    // The icon is shown: minimising then hides the main window into the tray.
    bool isReady() const { return initialized_; }
    // Ends a running flash and brings back the normal icon.
    void stopFlash();

private:
    TrayService() = default;

    bool initialized_ = false;
};

}  // namespace app
