#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

namespace app {

class ImageCache;

// The network pictures the message list paints (message images, video thumbnails, avatars),
// fetched through the image cache only when a row asks for one, and remembered by URL so that a
// repaint never fetches again. A failed picture stays failed until the list is rebuilt.
class BubbleImages : public QObject {
    Q_OBJECT
public:
    enum class State { Loading, Loaded, Failed };

    explicit BubbleImages(ImageCache& cache, QObject* parent = nullptr);

    // The state of |url| (absolute); the first ask starts the fetch.
    State request(const QString& url);
    // The picture once loaded, else a null image.
    QImage image(const QString& url) const;

    // Forgets failures, so that the next ask fetches again.
    void forgetFailures();

signals:
    // A picture finished loading or failed: rows that show it change.
    void changed(const QString& url);

private:
    struct Entry {
        State state = State::Loading;
        QImage image;
    };
    void fetch(QString url);

    ImageCache& cache_;
    QHash<QString, Entry> entries_;
};

}  // namespace app
