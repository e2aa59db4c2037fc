#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>

namespace app {

// Opens files other people sent. Each is fetched into a private folder of the user's (0700,
// files 0600), in a subfolder of the signed-in account's named by a hash of its address, so that
// a copy is only ever reused for the same address and account, and it is handed to the desktop
// only when SafeFileOpener finds that opening it would not run it.
class ReceivedFileOpener {
public:
    // GETs |url| into |path| (replacing it only on success); throws on failure.
    using Downloader = std::function<QCoro::Task<void>(QString url, QString path)>;
    // Opens |path| with its default application; false when nothing can open it.
    using Launcher = std::function<bool(const QString& path)>;

    enum class Outcome {
        opened,
        // No application took the file.
        noApplication,
        // The file could run as a program: not opened, and its copy removed.
        refused,
    };

    // "received" under the application's cache folder.
    static QString defaultDirectory();

    explicit ReceivedFileOpener(QString directory = defaultDirectory());

    void setDownloader(Downloader downloader) { downloader_ = std::move(downloader); }
    void setLauncher(Launcher launcher) { launcher_ = std::move(launcher); }
    const QString& directory() const { return directory_; }
    // The account whose copies this opener keeps and finds; copies outlive the session, and the
    // next account on this computer must not be handed them.
    void setAccount(const QString& server, qint64 userId);

    // Where the copy of |url| is kept: <directory>/<hash of account>/<hash of url>/<cleaned |name>.
    QString localPathFor(const QString& url, const QString& name) const;
    // Whether a copy of |url| with exactly |size| (> 0) bytes is kept.
    bool hasCopy(const QString& url, const QString& name, qint64 size) const;
    // Fetches |url| into its private place and returns that path; throws when the folder cannot
    // be made private or the download fails.
    QCoro::Task<QString> download(QString url, QString name);
    // Opens a fetched copy, judged on the file as it lies there now.
    Outcome openCopy(const QString& path);

private:
    Downloader downloader_;
    Launcher launcher_;
    QString directory_;
    QString accountFolder_;
};

}  // namespace app
