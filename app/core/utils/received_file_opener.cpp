#include "core/utils/received_file_opener.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QScopedPointer>
#include <QStandardPaths>
#include <QUrl>

#include "core/network/dio_client.h"
#include "engine/storage/private_files.h"
#include "core/utils/safe_file_name.h"
#include "core/utils/safe_file_opener.h"

namespace app {

namespace {

constexpr auto kFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QCoro::Task<void> plainDownload(QString url, QString path) {
    // A fresh client without the bearer token: the file lives on a public static path.
    // Deleted from the event loop: this coroutine resumes inside the reply's finished signal.
    const QScopedPointer<HttpClient, QScopedPointerDeleteLater> client(new HttpClient(HttpClient::Settings{}));
    QCoro::Task<HttpResponse> fetching = client->download(url, path);
    co_await std::move(fetching);
}

bool launchDefault(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString hashed(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// The user id comes last and holds no "\n", so no two accounts share a key.
QString accountFolderName(const QString& server, qint64 userId) {
    return hashed(server + QLatin1Char('\n') + QString::number(userId));
}

}  // namespace

QString ReceivedFileOpener::defaultDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/received");
}

ReceivedFileOpener::ReceivedFileOpener(QString directory)
    : downloader_(plainDownload),
      launcher_(launchDefault),
      directory_(std::move(directory)),
      accountFolder_(accountFolderName(QString(), 0)) {}

void ReceivedFileOpener::setAccount(const QString& server, qint64 userId) {
    accountFolder_ = accountFolderName(server, userId);
}

QString ReceivedFileOpener::localPathFor(const QString& url, const QString& name) const {
    return directory_ + QLatin1Char('/') + accountFolder_ + QLatin1Char('/') + hashed(url) + QLatin1Char('/') +
           SafeFileName::sanitize(name);
}

bool ReceivedFileOpener::hasCopy(const QString& url, const QString& name, qint64 size) const {
    const QFileInfo kept(localPathFor(url, name));
    return size > 0 && kept.isFile() && !kept.isSymLink() && kept.size() == size;
}

QCoro::Task<QString> ReceivedFileOpener::download(QString url, QString name) {
    const QString path = localPathFor(url, name);
    engine::private_files::ensureFolder(directory_);
    engine::private_files::ensureFolder(directory_ + QLatin1Char('/') + accountFolder_);
    engine::private_files::ensureFolder(QFileInfo(path).path());
    Downloader fetch = downloader_;
    QCoro::Task<void> fetching = fetch(url, path);
    co_await std::move(fetching);
    // Nobody else's from the start; an executable bit stays until the copy has been judged.
    QFile::setPermissions(path, QFile::permissions(path) & (kFilePermissions | QFileDevice::ExeOwner));
    co_return path;
}

ReceivedFileOpener::Outcome ReceivedFileOpener::openCopy(const QString& path) {
    // Judged before the mode is narrowed: an executable bit the download brought counts.
    const bool safe = SafeFileOpener::isSafeToOpen(path);
    QFile::setPermissions(path, kFilePermissions);
    if (!safe) {
        QFile::remove(path);
        return Outcome::refused;
    }
    Launcher launch = launcher_;
    return launch(path) ? Outcome::opened : Outcome::noApplication;
}

}  // namespace app
