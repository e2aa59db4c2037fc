#include "shared/widgets/image_cache.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <memory>

#include "engine/async/next_signal.h"
#include "engine/storage/private_files.h"

namespace app {

namespace {

constexpr int kWorkerThreads = 2;
constexpr int kHttpErrorStatus = 400;

// Runs |work| on |pool| and hands its result back through a future.
template <typename Work>
auto runOn(QThreadPool& pool, Work work) -> QFuture<decltype(work())> {
    using Result = decltype(work());
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    pool.start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

QImage decode(QByteArray bytes) {
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return reader.read();
}

// The cached picture when its file exists, is young enough and decodes.
QImage readCachedFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return {};
    const auto maxAge =
        std::chrono::duration_cast<std::chrono::seconds>(ImageCache::kMaxFileAge).count();
    if (info.lastModified().secsTo(QDateTime::currentDateTime()) > maxAge) return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

void writeCachedFile(const QString& directory, const QString& path, const QByteArray& bytes) {
    // What the user was shown is theirs alone: the folder is kept 0700 and each file 0600.
    if (!engine::private_files::makeFolder(directory)) {
        qWarning().noquote() << "[ImageCache] no private cache folder:" << directory;
        return;
    }
    QSaveFile file(path);
    if (!engine::private_files::open(file)) return;
    file.write(bytes);
    file.commit();
}

// Oldest files first go until the folder fits; stale files always go.
void pruneDirectory(const QString& directory) {
    QDir dir(directory);
    QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Time | QDir::Reversed);
    const auto maxAge =
        std::chrono::duration_cast<std::chrono::seconds>(ImageCache::kMaxFileAge).count();
    const QDateTime now = QDateTime::currentDateTime();
    qint64 total = 0;
    for (const QFileInfo& f : files) total += f.size();
    for (const QFileInfo& f : files) {
        const bool stale = f.lastModified().secsTo(now) > maxAge;
        if (!stale && total <= ImageCache::kDiskBytes) continue;
        if (QFile::remove(f.absoluteFilePath())) total -= f.size();
    }
}

qint64 costOf(const QImage& image) {
    return std::max<qint64>(1, image.sizeInBytes());
}

}  // namespace

ImageCache& ImageCache::instance() {
    // Goes when the application quits, while its event loop still finishes what the cache's network
    // access hands to it, and not after the application, when nothing is left to do so.
    static QPointer<ImageCache> cache;
    if (!cache) {
        cache = new ImageCache(defaultDirectory(), QCoreApplication::instance());
        if (const auto* application = QCoreApplication::instance())
            connect(application, &QCoreApplication::aboutToQuit, cache, &QObject::deleteLater);
    }
    return *cache;
}

QString ImageCache::defaultDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/images");
}

ImageCache::ImageCache(QString directory, QObject* parent)
    : QObject(parent), directory_(std::move(directory)), memory_(kMemoryBytes) {
    workers_.setMaxThreadCount(kWorkerThreads);
    network_.setTransferTimeout(int(std::chrono::milliseconds(kTransferTimeout).count()));
    // Downloads still running when the application quits end there, with no picture, so that the
    // views waiting on them finish while the event loop still turns.
    if (const auto* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            for (QNetworkReply* reply : network_.findChildren<QNetworkReply*>()) reply->abort();
        });
    }
}

ImageCache::~ImageCache() {
    workers_.waitForDone();
}

QString ImageCache::filePathFor(const QString& url) const {
    const QByteArray hash =
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return directory_ + u'/' + QString::fromLatin1(hash);
}

std::optional<QImage> ImageCache::cached(const QString& url) const {
    if (const QImage* hit = memory_.object(url)) return *hit;
    return std::nullopt;
}

void ImageCache::remember(const QString& url, const QImage& image) {
    if (image.isNull()) return;
    memory_.insert(url, new QImage(image), costOf(image));
}

QCoro::Task<QImage> ImageCache::load(QString url) {
    if (const auto hit = cached(url)) co_return *hit;
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != u"http" && scheme != u"https")) co_return QImage();
    // Views asking for a URL that is on its way share that fetch.
    const auto it = inFlight_.constFind(url);
    QFuture<QImage> pending = it != inFlight_.cend() ? *it : startFetch(url);
    co_return co_await pending;
}

QFuture<QImage> ImageCache::startFetch(const QString& url) {
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    promise->start();
    inFlight_.insert(url, future);
    [](QPointer<ImageCache> self, QString url,
       std::shared_ptr<QPromise<QImage>> promise) -> QCoro::Task<void> {
        QImage image = co_await self->fetch(url);
        if (self) {
            self->remember(url, image);
            self->inFlight_.remove(url);
        }
        promise->addResult(image);
        promise->finish();
    }(this, url, promise);
    return future;
}

// Never throws; a cache that goes away meanwhile yields a null image.
QCoro::Task<QImage> ImageCache::fetch(QString url) {
    pruneDiskOnce();
    const QPointer<ImageCache> self(this);
    const QString path = filePathFor(url);

    // Futures are built outside the co_await expressions: GCC 12 destroys lambda temporaries
    // inside them twice.
    QFuture<QImage> fromDisk = runOn(workers_, [path] { return readCachedFile(path); });
    QImage image = co_await fromDisk;
    if (!self) co_return QImage();
    if (!image.isNull()) co_return image;

    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    const QPointer<QNetworkReply> reply = network_.get(request);
    // A plain co_await of the reply never resumes when the reply goes unfinished with the cache's
    // access manager; this wait ends then too.
    if (!reply->isFinished()) co_await engine::nextSignal(reply.data(), &QNetworkReply::finished);
    if (reply) reply->deleteLater();
    if (!self || !reply) co_return QImage();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status >= kHttpErrorStatus) co_return QImage();

    const QByteArray bytes = reply->readAll();
    const QString directory = directory_;
    QFuture<QImage> decoded = runOn(workers_, [bytes, directory, path] {
        QImage picture = decode(bytes);
        // Only what decodes is worth keeping.
        if (!picture.isNull()) writeCachedFile(directory, path, bytes);
        return picture;
    });
    image = co_await decoded;
    co_return image;
}

void ImageCache::pruneDiskOnce() {
    if (pruned_) return;
    pruned_ = true;
    const QString directory = directory_;
    workers_.start([directory] { pruneDirectory(directory); });
}

}  // namespace app
