#pragma once

#include "engine/media/video_sink.h"

#include <QColor>
#include <QImage>
#include <QWidget>
#include <memory>

namespace engine::media {

class VideoTrack;

// Draws the frames of one video track. The view holds the track while it shows it.
class VideoView : public QWidget, public VideoSink {
    Q_OBJECT
public:
    enum class Fit { Cover, Contain };           // crop to fill, or letter-box
    enum class Mirror { Auto, Mirrored, Plain };  // Auto mirrors a local camera

    explicit VideoView(QWidget* parent = nullptr);
    explicit VideoView(std::shared_ptr<VideoTrack> track, QWidget* parent = nullptr);
    ~VideoView() override;

    void setTrack(std::shared_ptr<VideoTrack> track);
    std::shared_ptr<VideoTrack> track() const { return track_; }
    void setFit(Fit fit);
    Fit fit() const { return fit_; }
    void setMirror(Mirror mirror);
    bool isMirrored() const;
    void setBackground(const QColor& color);

    quint64 framesReceived() const { return framesReceived_; }
    QSize lastFrameSize() const { return lastFrame_.size(); }
    // The last frame, upright and unmirrored; null before the first.
    QImage currentImage() const;

    void onFrame(const VideoFrame& frame) override;
    QSize displaySize() const override;

signals:
    void frameSizeChanged(QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QRectF targetRect(QSizeF picture) const;

    std::shared_ptr<VideoTrack> track_;
    Fit fit_ = Fit::Cover;
    Mirror mirror_ = Mirror::Auto;
    QColor background_ = Qt::black;
    VideoFrame lastFrame_;
    mutable QImage image_;
    mutable bool imageStale_ = false;
    quint64 framesReceived_ = 0;
};

}  // namespace engine::media
