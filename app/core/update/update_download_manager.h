#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/update/app_version_info.h"
#include "core/update/windows_updater.h"

namespace app {

class HttpCancelToken;


// The self-update of this run: downloads the package of one version into the temporary folder and
// hands it to the installer. One instance holds the only state, so every dialog (the automatic
// check's and a manual one's) sees and drives the same download. Emits changed() after each change.
class UpdateDownloadManager : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kConnectTimeout{15'000};
    // Longest stall while receiving; a stalled or broken package transfer is resumed after
    // kRetryDelay while its attempts bring data, however long the whole download takes.
    static constexpr std::chrono::milliseconds kStallTimeout{60'000};
    static constexpr std::chrono::milliseconds kRetryDelay{2'000};
    static constexpr auto kPackagePrefix = "quenlo_update_";
    static constexpr auto kPackageSuffix = ".zip";
    // The detached signature beside the package where there is no Authenticode.
    static constexpr auto kSignatureSuffix = ".sig";

    // What the manager reaches outside itself; tests give their own.
    struct Environment {
        std::function<QCoro::Task<WindowsUpdateResult>(QString zipPath)> install;
        std::function<void()> exitProcess;
        std::function<QString()> serverBaseUrl;  // decides whether plain http is acceptable
        QString tempDir;
        std::chrono::milliseconds stallTimeout = kStallTimeout;
        std::chrono::milliseconds retryDelay = kRetryDelay;

        // The installer, the process exit, the configured server and the system's temp folder.
        static Environment system();
    };

    static UpdateDownloadManager& instance();

    explicit UpdateDownloadManager(Environment environment, QObject* parent = nullptr);
    ~UpdateDownloadManager() override;

    // Every field below refers to info().
    const std::optional<AppVersionInfo>& info() const { return info_; }
    double progress() const { return progress_; }
    bool downloading() const { return downloading_; }
    // The package lies complete at savePath() and has not failed to install.
    bool downloaded() const { return downloaded_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<QString>& savePath() const { return savePath_; }
    const std::optional<QDateTime>& lastInstallAt() const { return lastInstallAt_; }
    bool installing() const { return installing_; }

    // Downloads the package of |info| and installs it. A start for the version already downloading
    // does nothing; one for another version stops that download first.
    QCoro::Task<void> start(AppVersionInfo info);
    // Installs the package of |info| when it is downloaded; true when an install was started.
    QCoro::Task<bool> install(AppVersionInfo info);
    // Stops a running download and forgets it: the state is idle again.
    void cancel();
    // Whether a package may come from |url| (https, or http from a plain-http server).
    bool acceptsPackageUrl(const QUrl& url) const;

signals:
    void changed();

private:
    QCoro::Task<void> _install(QString path);
    QString _resolveSavePath(const AppVersionInfo& info) const;
    bool holds(const AppVersionInfo& info) const;

    Environment environment_;
    std::optional<AppVersionInfo> info_;
    double progress_ = 0;
    bool downloading_ = false;
    bool downloaded_ = false;
    std::optional<QString> error_;
    std::optional<QString> savePath_;
    std::optional<QDateTime> lastInstallAt_;
    bool installing_ = false;
    // Tells a superseded or cancelled download's steps apart from the current one's.
    quint64 generation_ = 0;
    std::shared_ptr<HttpCancelToken> cancelToken_;
};

}  // namespace app
