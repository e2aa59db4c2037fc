/*
 * Takes an update from its URL to the installer: start() checks the address, awaits the download
 * and passes the file to _install(), which ends the process on success. Each download carries a
 * generation number that start() and cancel() raise; a download that wakes to a different number
 * leaves the state alone, since it now belongs to a newer request. A QPointer guards against the
 * manager being destroyed during a wait. Listeners learn of new state through changed().
 */
#include "core/update/update_download_manager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScopedPointer>
#include <QTimer>
#include <QUrl>
#include <cstdlib>

#include "core/i18n/i18n.h"
#include "core/network/dio_client.h"
#include "core/network/http_cancel_token.h"
#include "core/storage/own_folders.h"
#include "core/storage/server_config.h"
#include "core/update/package_download.h"
#include "core/update/package_url.h"
#include "engine/storage/private_files.h"

namespace app {

namespace {

constexpr int kExitCode = 0;
// How long the event loop may wind down before the process ends regardless.
constexpr std::chrono::milliseconds kExitGrace{1500};

HttpClient::Settings downloadSettings(const UpdateDownloadManager::Environment& environment) {
    HttpClient::Settings settings;  // no base URL, no token, no interceptor
    settings.connectTimeout = UpdateDownloadManager::kConnectTimeout;
    settings.receiveTimeout = environment.stallTimeout;
    settings.directConnection = false;  // the package host may sit behind the system's proxy
    settings.headers.clear();
    return settings;
}

}  // namespace

UpdateDownloadManager::Environment UpdateDownloadManager::Environment::system() {
    Environment environment;
    environment.install = [](QString zipPath) { return WindowsUpdater::run(std::move(zipPath)); };
    environment.exitProcess = [] {
        // This only asks the event loop to end and returns, so the caller's code after it still
        // runs.
        QCoreApplication::exit(kExitCode);
        QTimer::singleShot(kExitGrace, [] { std::exit(kExitCode); });
    };
    environment.serverBaseUrl = [] { return ServerConfig::instance().apiBaseUrl(); };
#ifdef Q_OS_WIN
    environment.tempDir = QDir::tempPath();  // the user's own there
#else
    // The shared /tmp is everyone's: the package waits in a folder of the user's own.
    environment.tempDir = OwnFolders::updateFolder() + QStringLiteral("/update_download");
#endif
    return environment;
}

UpdateDownloadManager& UpdateDownloadManager::instance() {
    // Never destroyed: a download may still be running when the application object goes.
    static auto* manager = new UpdateDownloadManager(Environment::system());
    return *manager;
}

UpdateDownloadManager::UpdateDownloadManager(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)) {}

UpdateDownloadManager::~UpdateDownloadManager() {
    // The running download shares ownership of the token, so the token stays valid after the
    // manager has gone.
    if (cancelToken_) cancelToken_->cancel();
}

// Only versionCode decides; a different download URL does not make it another version.
bool UpdateDownloadManager::holds(const AppVersionInfo& info) const {
    return info_ && info_->versionCode == info.versionCode;
}

QString UpdateDownloadManager::_resolveSavePath(const AppVersionInfo& info) const {
    return QDir(environment_.tempDir)
        .filePath(QLatin1String(kPackagePrefix) + QString::number(info.versionCode) +
                  QLatin1String(kPackageSuffix));
}

QCoro::Task<void> UpdateDownloadManager::start(AppVersionInfo info) {
    // A repeated request for the same version leaves running work alone. A package already
    // downloaded goes straight to the installer, provided its file still exists.
    if (downloading_ && holds(info)) co_return;
    if (installing_ && holds(info)) co_return;
    if (downloaded_ && holds(info) && savePath_ && QFile::exists(*savePath_)) {
        lastInstallAt_ = QDateTime::currentDateTime();
        const QString path = *savePath_;
        co_await _install(path);
        co_return;
    }
    // No null test is needed: the token is assigned below before downloading_ becomes true.
    if (downloading_) cancelToken_->cancel();  // one download at a time: the newer request wins

    // The local copy identifies this run. If it holds 1 and a newer start() raises the member to
    // 2, this run sees the difference after its next wait and leaves.
    const quint64 generation = ++generation_;
    auto token = std::make_shared<HttpCancelToken>();
    cancelToken_ = token;
    info_ = info;
    progress_ = 0;
    downloaded_ = false;
    error_.reset();
    downloading_ = true;
    const QString savePath = _resolveSavePath(info);
    savePath_ = savePath;
    emit changed();

    QPointer<UpdateDownloadManager> self(this);
    const QUrl url(info.downloadUrl);
    // Checked after info_ is set, so that the error shows in the dialog of this version.
    if (!acceptsPackageUrl(url)) {
        qWarning().noquote() << "[Update] refused package URL scheme" << url.scheme();
        downloading_ = false;
        error_ = app::tr(QStringLiteral("update.insecureDownload"));
        emit changed();
        co_return;
    }

    // Deleted from the event loop: a cancelled download resumes this coroutine inside its reply's
    // finished signal, and ending here must not delete the reply's network manager under it.
    const QScopedPointer<HttpClient, QScopedPointerDeleteLater> client(
        new HttpClient(downloadSettings(environment_)));
    PackageDownload::Progress onProgress = [this, self, generation](qint64 received, qint64 total) {
        // self comes first because generation_ can only be read while the manager lives. An
        // unknown total (-1) gives no share, so progress stays where it is; 3 of 12 MB gives 0.25.
        if (!self || generation != generation_ || total <= 0) return;
        progress_ = qBound(0.0, double(received) / double(total), 1.0);
        emit changed();
    };
    const std::chrono::milliseconds stall = environment_.stallTimeout;
    PackageDownload::Settings packageSettings;
    packageSettings.stallTimeout = stall;
    packageSettings.retryDelay = environment_.retryDelay;
    bool ok = false;
    try {
        // Inside the try, so that a folder that cannot be prepared ends as a failed download too.
        engine::private_files::ensureFolder(environment_.tempDir);
        co_await PackageDownload::run(url, savePath, onProgress, token, packageSettings);
        ok = true;
    } catch (const std::exception& failure) {
        qWarning().noquote() << "[Update] download failed:" << failure.what();
    }
    // Has to stand before the first write to a member: after a wait, the fields may describe
    // another download or be gone.
    if (!self || generation != generation_) co_return;  // cancelled or superseded
#ifndef Q_OS_WIN
    // Without Authenticode the package's signature travels beside it ("<package>.sig"); the
    // installer refuses a package whose signature is missing, so a failed fetch is only logged.
    if (ok) {
        QUrl signatureUrl = url;
        // The suffix goes on the path, so a query stays behind it: /a.zip?x=1 becomes
        // /a.zip.sig?x=1.
        signatureUrl.setPath(url.path() + QLatin1String(kSignatureSuffix));
        const QString signatureUrlText = signatureUrl.toString();
        const QString signaturePath = savePath + QLatin1String(kSignatureSuffix);
        // Otherwise a failed fetch would leave an older signature beside the new package.
        QFile::remove(signaturePath);
        const HttpRequestOptions::Progress noProgress;
        try {
            co_await client->download(signatureUrlText, signaturePath, noProgress, token, stall);
        } catch (const std::exception& failure) {
            qWarning().noquote() << "[Update] no package signature:" << failure.what();
        }
        if (!self || generation != generation_) co_return;
    }
#endif
    // Cleared only after the signature fetch, so that cancel() reaches that transfer as well.
    downloading_ = false;
    if (!ok) {
        error_ = app::tr(QStringLiteral("update.downloadFailed"));
        emit changed();
        co_return;
    }
    downloaded_ = true;
    emit changed();
    // Stamped before the installer runs, so that a failed attempt counts as well.
    lastInstallAt_ = QDateTime::currentDateTime();
    co_await _install(savePath);
}

// True means that an attempt was made, not that it succeeded; a failure shows in error_.
QCoro::Task<bool> UpdateDownloadManager::install(AppVersionInfo info) {
    if (!downloaded_ || !holds(info) || !savePath_ || installing_) co_return false;
    // The file has vanished since the download. The state falls back to idle without an error, so
    // a new download can be offered.
    if (!QFile::exists(*savePath_)) {
        downloaded_ = false;
        error_.reset();
        emit changed();
        co_return false;
    }
    lastInstallAt_ = QDateTime::currentDateTime();
    const QString path = *savePath_;
    co_await _install(path);
    co_return true;
}

bool UpdateDownloadManager::acceptsPackageUrl(const QUrl& url) const {
    // Asked anew at each check. Without a provider the base is empty, and only https passes.
    const QString serverBase = environment_.serverBaseUrl ? environment_.serverBaseUrl() : QString();
    return isAllowedPackageUrl(url, QUrl(serverBase));
}

void UpdateDownloadManager::cancel() {
    // With no download running this does nothing, so it does not interrupt an installation.
    if (!downloading_) return;
    // Raised before the token fires: a download waiting out its retry delay listens for that
    // signal, and once resumed it must find itself superseded instead of reporting a failure.
    ++generation_;
    if (cancelToken_) cancelToken_->cancel();
    downloading_ = false;
    progress_ = 0;
    error_.reset();
    emit changed();
}

QCoro::Task<void> UpdateDownloadManager::_install(QString path) {
    if (installing_) co_return;  // the installer's lock would fail the second run anyway
    installing_ = true;
    QPointer<UpdateDownloadManager> self(this);
    WindowsUpdateResult result;
    try {
        result = co_await environment_.install(path);
    } catch (const std::exception& failure) {
        qWarning().noquote() << "[Update] installer failed:" << failure.what();
        result = WindowsUpdateResult{};
    }
    // The manager may have been destroyed while the installer worked.
    if (!self) co_return;
    installing_ = false;
    if (result.ok) {
        environment_.exitProcess();
        co_return;
    }
    // The installer's own message wins; a missing or empty one, as after an exception, gives way
    // to the general text.
    const bool hasMessage = result.message && !result.message->isEmpty();
    error_ = hasMessage ? *result.message : app::tr(QStringLiteral("update.startFailed"));
    // A package that failed to install is dropped together with its signature, so the next start()
    // downloads it again instead of retrying the same file.
    downloaded_ = false;
    QFile::remove(path);
    QFile::remove(path + QLatin1String(kSignatureSuffix));
    emit changed();
}

}  // namespace app
