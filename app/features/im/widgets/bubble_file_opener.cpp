#include "features/im/widgets/bubble_file_opener.h"

#include <QDesktopServices>
#include <QScopedPointer>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>
#include <exception>

#include "core/i18n/i18n.h"
#include "core/network/dio_client.h"
#include "core/storage/server_config.h"
#include "features/im/widgets/bubble_format.h"

namespace app {

namespace {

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

QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace

BubbleFileOpener::BubbleFileOpener(QObject* parent)
    : QObject(parent),
      downloader_(plainDownload),
      launcher_(launchDefault),
      directory_(QDir::tempPath()) {}

QString BubbleFileOpener::localPathFor(const MessageModel& m) const {
    const QString fallback = QStringLiteral("file_%1").arg(m.id);
    QString name = bubble_format::sanitizeFileName(m.fileName.isEmpty() ? fallback : m.fileName);
    // "." and ".." would name a folder, not a file inside the temporary folder.
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        name = fallback;
    }
    return directory_ + QLatin1Char('/') + name;
}

QCoro::Task<void> BubbleFileOpener::open(MessageModel message) {
    QPointer<BubbleFileOpener> guard(this);
    const QString url = ServerConfig::instance().resolveUrl(message.fileUrl);
    const QString path = localPathFor(message);
    const QFileInfo existing(path);
    const bool reuse =
        message.fileSize > 0 && existing.isFile() && existing.size() == message.fileSize;
    std::exception_ptr failure;
    bool downloading = false;
    try {
        if (!reuse) {
            downloading = true;
            emit noticeRequested(QStringLiteral("正在下载..."), kDownloadNoticeMs, false);
            Downloader download = downloader_;
            QCoro::Task<void> fetching = download(url, path);
            co_await std::move(fetching);
            if (!guard) co_return;
            downloading = false;
            emit noticeHidden();
        }
        Launcher launch = launcher_;
        const bool opened = launch(path);
        if (!guard) co_return;
        if (!opened) emit noticeRequested(app::tr(QStringLiteral("im.noAppToOpen")), kNoticeMs, false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !guard) co_return;
    if (downloading) emit noticeHidden();
    const QString text = QStringLiteral("下载失败：") + errorText(failure);
    emit noticeRequested(text, kNoticeMs, true);
}

}  // namespace app
