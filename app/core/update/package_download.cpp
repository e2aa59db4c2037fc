#include "core/update/package_download.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <stdexcept>

#include "core/network/http_cancel_token.h"
#include "engine/async/next_signal.h"

namespace app {
namespace {

constexpr int kPartialContent = 206;
constexpr int kRangeNotSatisfiable = 416;

struct ContentRange {
    qint64 first = -1;
    qint64 total = -1;  // -1 when the server gives "*"
};

// "bytes 100-199/1000", "bytes 100-199/*" or, with 416, "bytes */1000".
ContentRange contentRange(const QByteArray& header) {
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*bytes\s+(?:(\d+)-\d+|\*)/(\d+|\*)\s*$)"));
    const QRegularExpressionMatch match = form.match(QString::fromLatin1(header));
    ContentRange range;
    if (!match.hasMatch()) return range;
    if (match.capturedLength(1) > 0) range.first = match.captured(1).toLongLong();
    if (match.captured(2) != QLatin1String("*")) range.total = match.captured(2).toLongLong();
    return range;
}

std::runtime_error failure(const QString& text) {
    return std::runtime_error(text.toStdString());
}

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

}  // namespace

QCoro::Task<void> PackageDownload::run(QUrl url, QString savePath, Progress onProgress,
                                       std::shared_ptr<HttpCancelToken> cancelToken,
                                       Settings settings) {
    const QString partPath = savePath + QStringLiteral(".part");
    QFile::remove(savePath);
    QFile part(partPath);
    // Any way out but success leaves nothing behind.
    struct Cleanup {
        QFile& part;
        bool done = false;
        ~Cleanup() {
            if (done) return;
            part.close();
            part.remove();
        }
    } cleanup{part};
    // The folder may be shared with other users: whatever sits at the name (a leftover, a file
    // or link planted by someone else) is unlinked, and the file is made anew, the user's only.
    QFile::remove(partPath);
    if (!part.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        throw failure(QStringLiteral("cannot write %1: %2").arg(partPath, part.errorString()));
    }
    const std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager*)> network(
        new QNetworkAccessManager, [](QNetworkAccessManager* manager) { manager->deleteLater(); });

    QByteArray validator;  // the first answer's ETag or Last-Modified: a resumed range must be of
                           // that file
    qint64 total = -1;
    int idleAttempts = 0;
    // The most of the package held so far: an attempt that starts over from the first byte gains
    // only what goes beyond it.
    qint64 furthest = 0;
    for (;;) {
        if (cancelToken && cancelToken->isCancelled())
            throw failure(QStringLiteral("the download was cancelled"));
        const qint64 offset = part.size();
        QNetworkRequest request(url);
        request.setTransferTimeout(int(settings.stallTimeout.count()));
        // Byte ranges count the bytes as sent: no transparent decompression in between.
        request.setRawHeader("Accept-Encoding", "identity");
        // Without a validator a range could join the rest of a changed file to the start of the
        // old one: such a download starts over.
        const bool resume = offset > 0 && !validator.isEmpty();
        if (resume) {
            request.setRawHeader("Range", "bytes=" + QByteArray::number(offset) + "-");
            request.setRawHeader("If-Range", validator);
        }
        const std::unique_ptr<QNetworkReply, ReplyDeleter> reply(network->get(request));
        QNetworkReply* raw = reply.get();

        qint64 start = offset;  // where this answer's body goes
        qint64 gained = 0;
        bool decided = false;
        bool accepted = false;
        bool cancelled = false;
        QString writeError;
        const auto decide = [&] {
            if (decided) return;
            const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status >= 300 && status <= 399) return;  // a redirect on the way
            decided = true;
            if (status == kPartialContent && resume) {
                const ContentRange range = contentRange(raw->rawHeader("Content-Range"));
                // A server that ignores If-Range still names the file it sends.
                const QByteArray etag = raw->rawHeader("ETag");
                const bool sameFile =
                    !validator.startsWith('"') || etag.isEmpty() || etag == validator;
                accepted = range.first == offset && sameFile;
                if (accepted && range.total >= 0) total = range.total;
            } else if (status >= 200 && status <= 299 && status != kPartialContent) {
                // The whole file, from its start: the server ignored the range, or the file
                // changed.
                accepted = part.resize(0) && part.seek(0);
                start = 0;
                const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
                total = length.isValid() ? length.toLongLong() : -1;
                validator = raw->rawHeader("ETag");
                if (validator.isEmpty() || validator.startsWith("W/"))
                    validator = raw->rawHeader("Last-Modified");
            }
            if (!accepted)
                QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
        };
        const QMetaObject::Connection onHeaders =
            QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, decide);
        const QMetaObject::Connection onData =
            QObject::connect(raw, &QNetworkReply::readyRead, raw, [&] {
                decide();
                if (!accepted || !writeError.isEmpty()) return;
                const QByteArray data = raw->readAll();
                if (part.write(data) != data.size()) {
                    writeError =
                        QStringLiteral("cannot write %1: %2").arg(partPath, part.errorString());
                    QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
                    return;
                }
                gained += data.size();
                if (onProgress) onProgress(start + gained, total);
            });
        QMetaObject::Connection onCancel;
        if (cancelToken) {
            onCancel = QObject::connect(
                cancelToken.get(), &HttpCancelToken::cancelled, raw, [&cancelled, raw] {
                    cancelled = true;
                    QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
                });
        }
        if (!raw->isFinished()) co_await engine::nextSignal(raw, &QNetworkReply::finished);
        // The handlers above refer to this attempt's locals.
        QObject::disconnect(onCancel);
        QObject::disconnect(onHeaders);
        QObject::disconnect(onData);
        if (cancelled || (cancelToken && cancelToken->isCancelled())) {
            throw failure(QStringLiteral("the download was cancelled"));
        }
        if (!writeError.isEmpty()) throw failure(writeError);

        const QVariant statusAttribute = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int status = statusAttribute.toInt();
        bool restart = false;  // the answer does not fit what is there: fetch the whole file again
        if (status == kRangeNotSatisfiable || (status == kPartialContent && !accepted)) {
            if (resume && contentRange(raw->rawHeader("Content-Range")).total == offset)
                break;  // all there
            restart = true;
        } else if (statusAttribute.isValid() && !accepted) {
            throw failure(QStringLiteral("HTTP %1 for %2").arg(status).arg(url.toString()));
        } else if (accepted && raw->error() == QNetworkReply::NoError &&
                   (total < 0 || part.size() == total)) {
            break;
        }
        if (restart && !(part.resize(0) && part.seek(0))) {
            throw failure(QStringLiteral("cannot write %1: %2").arg(partPath, part.errorString()));
        }
        // Broken, stalled or cut short: go on from what arrived, unless nothing comes any more.
        const bool progressed = part.size() > furthest;
        furthest = qMax(furthest, part.size());
        idleAttempts = progressed ? 0 : idleAttempts + 1;
        if (idleAttempts >= settings.attemptsWithoutProgress) {
            throw failure(QStringLiteral("no data for %1 attempts: %2")
                              .arg(idleAttempts)
                              .arg(raw->errorString()));
        }
        if (cancelToken) {
            co_await engine::nextSignal(cancelToken.get(), &HttpCancelToken::cancelled,
                                        settings.retryDelay);
        } else {
            co_await engine::nextSignal(network.get(), &QObject::destroyed, settings.retryDelay);
        }
    }
    // Without a size from the server, what arrived is the whole.
    if (onProgress && total < 0) onProgress(part.size(), part.size());
    part.close();
    if (part.error() != QFileDevice::NoError) {
        throw failure(QStringLiteral("cannot write %1: %2").arg(partPath, part.errorString()));
    }
    QFile::remove(savePath);
    if (!QFile::rename(partPath, savePath))
        throw failure(QStringLiteral("cannot rename %1").arg(partPath));
    cleanup.done = true;
}

}  // namespace app
