/*
 * Opens the file of a message, downloading it first when no matching copy is kept, and reports
 * progress and results through the notice signals. open() is a coroutine: it may be suspended
 * during the download while this object is destroyed, so it checks a guarded pointer before
 * touching members again.
 */
#include "features/im/widgets/bubble_file_opener.h"

#include <QFileInfo>
#include <QPointer>
#include <exception>

#include "core/i18n/i18n.h"
#include "core/storage/server_config.h"
#include "features/im/widgets/message_actions.h"

namespace app {

namespace {

// An exception_ptr cannot be read directly; rethrowing it is the way to reach the message.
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

BubbleFileOpener::BubbleFileOpener(QObject* parent) : QObject(parent) {}

QString BubbleFileOpener::localPathFor(const MessageModel& m) const {
    return files_.localPathFor(ServerConfig::instance().resolveUrl(m.fileUrl), message_actions::receivedFileName(m));
}

// The message is taken by value, so it lives in the coroutine across the download.
QCoro::Task<void> BubbleFileOpener::open(MessageModel message) {
    QPointer<BubbleFileOpener> guard(this);
    const QString url = ServerConfig::instance().resolveUrl(message.fileUrl);
    const QString name = message_actions::receivedFileName(message);
    QString path = files_.localPathFor(url, name);
    const bool reuse = files_.hasCopy(url, name, message.fileSize);
    std::exception_ptr failure;
    // True only while the download notice is showing, so the failure path knows whether there is
    // one to hide.
    bool downloading = false;
    try {
        if (!reuse) {
            downloading = true;
            emit noticeRequested(QStringLiteral("正在下载..."), kDownloadNoticeMs, false);
            QCoro::Task<QString> fetching = files_.download(url, name);
            path = co_await std::move(fetching);
            if (!guard) co_return;
            downloading = false;
            emit noticeHidden();
        }
        // |path| is the kept copy's place or, after a download, the path the download returned.
        switch (files_.openCopy(path)) {
            case ReceivedFileOpener::Outcome::opened:
                break;
            case ReceivedFileOpener::Outcome::noApplication:
                emit noticeRequested(app::tr(QStringLiteral("im.noAppToOpen")), kNoticeMs, false);
                break;
            case ReceivedFileOpener::Outcome::refused:
                emit noticeRequested(app::tr(QStringLiteral("im.fileNotOpenedRunnable"), {QFileInfo(path).fileName()}),
                                     kRefusedNoticeMs, true);
                break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure can also arrive after this object is gone; then nothing may be emitted.
    if (!failure || !guard) co_return;
    if (downloading) emit noticeHidden();
    const QString text = QStringLiteral("下载失败：") + errorText(failure);
    emit noticeRequested(text, kNoticeMs, true);
}

}  // namespace app
