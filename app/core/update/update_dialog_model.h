#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>

#include "core/update/app_version_info.h"

namespace app {

class UpdateDownloadManager;

// The manager's state as one dialog sees it: only what concerns the dialog's own version.
struct UpdateDialogModel {
    enum class MainAction { none, start, install };

    bool downloading = false;
    bool downloaded = false;
    std::optional<QString> error;
    double progress = 0;

    // Reads |manager| for |version|; another version's state reads as idle.
    static UpdateDialogModel of(const UpdateDownloadManager& manager, const AppVersionInfo& version);

    bool showsManualDownload() const { return error.has_value(); }
    bool showsLater(bool forceUpdate) const { return !forceUpdate && !downloading; }
    bool showsCancel() const { return downloading; }
    // The translation key of the filled button, and what it does (none: disabled).
    QString mainTextKey() const;
    MainAction mainAction() const;
    // The progress bar runs indeterminate until the server's total gives a share.
    bool indeterminate() const { return progress <= 0; }
    int percent() const;
};

// Whether a dialog that just opened installs a package an earlier dialog downloaded: not when the
// last attempt is younger than |minimumGap|, so that two attempts never follow each other closely.
bool shouldAutoInstall(bool downloaded, const std::optional<QDateTime>& lastInstallAt,
                       const QDateTime& now, std::chrono::milliseconds minimumGap);

}  // namespace app
