/*
 * Turns the download manager's state into what one dialog shows. of() copies a snapshot, and the
 * button's text, its action and the percentage follow from that copy alone, so a change in the
 * manager needs a new snapshot.
 */
#include "core/update/update_dialog_model.h"

#include <cmath>

#include "core/update/update_download_manager.h"

namespace app {

UpdateDialogModel UpdateDialogModel::of(const UpdateDownloadManager& manager,
                                        const AppVersionInfo& version) {
    UpdateDialogModel model;
    // Without a match the defaults stand, and the button offers a start.
    if (!manager.info() || manager.info()->versionCode != version.versionCode) return model;
    model.downloading = manager.downloading();
    model.downloaded = manager.downloaded();
    model.error = manager.error();
    model.progress = manager.progress();
    return model;
}

QString UpdateDialogModel::mainTextKey() const {
    if (downloading) return QStringLiteral("update.downloadingBtn");
    if (downloaded) return error ? QStringLiteral("update.reinstall") : QStringLiteral("update.installNow");
    return error ? QStringLiteral("common.retry") : QStringLiteral("update.updateNow");
}

UpdateDialogModel::MainAction UpdateDialogModel::mainAction() const {
    if (downloading) return MainAction::none;
    return downloaded ? MainAction::install : MainAction::start;
}

int UpdateDialogModel::percent() const {
    // Rounded rather than cut: 0.29 * 100 falls just below 29 in binary and would show as 28.
    return int(std::lround(progress * 100));
}

bool shouldAutoInstall(bool downloaded, const std::optional<QDateTime>& lastInstallAt,
                       const QDateTime& now, std::chrono::milliseconds minimumGap) {
    if (!downloaded) return false;
    // With a gap of 5000 ms, an attempt 4999 ms ago still blocks and one 5000 ms ago does not.
    return !lastInstallAt || lastInstallAt->msecsTo(now) >= minimumGap.count();
}

}  // namespace app
