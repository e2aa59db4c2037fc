#include "core/tray/tray_service.h"

namespace app {

TrayService& TrayService::instance() {
    static TrayService service;
    return service;
}

QCoro::Task<void> TrayService::init() {
    // No tray facility yet: the service stays not ready.
    co_return;
}

void TrayService::stopFlash() {}

}  // namespace app
