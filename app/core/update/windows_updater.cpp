#include "core/update/windows_updater.h"

#include "core/i18n/i18n.h"

namespace app {

QCoro::Task<WindowsUpdateResult> WindowsUpdater::run(QString zipPath) {
    Q_UNUSED(zipPath);
    co_return WindowsUpdateResult{false, app::tr("update.badPackage")};
}

}  // namespace app
