#pragma once

#include <QCache>
#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <chrono>
#include <optional>

namespace app {

// Network pictures for the views: decoded images kept in memory, their downloaded bytes in a disk
// cache folder across runs. Files are read, decoded and written on worker threads. Several views
// asking for the same URL share one download.
class ImageCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMemoryBytes = 48LL * 1024 * 1024;
    static constexpr qint64 kDiskBytes = 200LL * 1024 * 1024;
    static constexpr std::chrono::hours kMaxFileAge{24 * 30};
    static constexpr std::chrono::seconds kTransferTimeout{30};

    // The run's cache in defaultDirectory(), until the application quits.
    static ImageCache& instance();
    // "images" in the per-user cache folder.
    static QString defaultDirectory();

    explicit ImageCache(QString directory, QObject* parent = nullptr);
    ~ImageCache() override;

    const QString& directory() const { return directory_; }

    // The picture at |url| (http or https): from memory, else the disk cache, else the network. A
    // null image when it cannot be fetched or decoded; failures are not remembered.
    QCoro::Task<QImage> load(QString url);
    // The picture when it is in memory: lets a view paint it at once, without a placeholder frame.
    std::optional<QImage> cached(const QString& url) const;

    // The file that holds |url|'s bytes (named by a hash of the URL, never by the URL's own text).
    QString filePathFor(const QString& url) const;

    // Drops the decoded pictures (the files stay).
    void clearMemory() { memory_.clear(); }

private:
    // Starts the one fetch of |url|; its future always ends with a (possibly null) image.
    QFuture<QImage> startFetch(const QString& url);
    QCoro::Task<QImage> fetch(QString url);
    void remember(const QString& url, const QImage& image);
    void pruneDiskOnce();

    QString directory_;
    QNetworkAccessManager network_;
    QThreadPool workers_;
    QCache<QString, QImage> memory_;
    QHash<QString, QFuture<QImage>> inFlight_;
    bool pruned_ = false;
};

}  // namespace app
