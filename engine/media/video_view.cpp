/*
 * Paints the latest frame of a video track and reports to the track how large it is shown. The
 * view registers itself as a sink; onFrame() stores the frame and schedules a repaint, and
 * paintEvent() converts it through currentImage(), which caches the result. Resize, show and hide
 * events make the track ask for displaySize() again.
 */
#include "engine/media/video_view.h"

#include "engine/media/video_track.h"

#include <QPainter>

namespace engine::media {

VideoView::VideoView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

VideoView::VideoView(std::shared_ptr<VideoTrack> track, QWidget* parent) : VideoView(parent) {
    setTrack(std::move(track));
}

VideoView::~VideoView() {
    // The track may outlive the view and holds a raw pointer to it.
    if (track_) track_->removeSink(this);
}

void VideoView::setTrack(std::shared_ptr<VideoTrack> track) {
    if (track == track_) return;
    if (track_) track_->removeSink(this);
    track_ = std::move(track);
    // The old track's picture goes at once, and the size falls back to 0x0, so the new track's
    // first frame emits frameSizeChanged even at the same size.
    lastFrame_ = {};
    image_ = {};
    imageStale_ = false;
    if (track_) track_->addSink(this);
    update();
}

void VideoView::setFit(Fit fit) {
    fit_ = fit;
    update();
}

void VideoView::setMirror(Mirror mirror) {
    mirror_ = mirror;
    update();
}

bool VideoView::isMirrored() const {
    switch (mirror_) {
    case Mirror::Mirrored: return true;
    case Mirror::Plain: return false;
    case Mirror::Auto: break;
    }
    return track_ && track_->isLocal() && track_->source() == TrackSource::Camera;
}

void VideoView::setBackground(const QColor& color) {
    background_ = color;
    update();
}

QImage VideoView::currentImage() const {
    // Converts at most once per frame, however many repaints or calls follow; the cache is mutable
    // for that reason.
    if (imageStale_) {
        image_ = lastFrame_.toImage();
        imageStale_ = false;
    }
    return image_;
}

void VideoView::onFrame(const VideoFrame& frame) {
    const QSize previous = lastFrame_.size();
    lastFrame_ = frame;
    imageStale_ = true;  // converted when painted, so frames nobody sees cost nothing
    ++framesReceived_;
    if (frame.size() != previous) emit frameSizeChanged(frame.size());
    if (isVisible()) update();
}

QSize VideoView::displaySize() const {
    // In device pixels: a 320x180 widget at ratio 2 reports 640x360.
    return isVisible() ? size() * devicePixelRatioF() : QSize();
}

QRectF VideoView::targetRect(QSizeF picture) const {
    const QSizeF area = size();
    if (picture.isEmpty() || area.isEmpty()) return {};
    // For a 1600x900 picture in a 400x400 widget, Contain gives 400x225 at y 87.5, while Cover
    // gives about 711x400 at x -155.6, the overhang being clipped.
    const QSizeF scaled = picture.scaled(area, fit_ == Fit::Cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return {(area.width() - scaled.width()) / 2, (area.height() - scaled.height()) / 2, scaled.width(), scaled.height()};
}

void VideoView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    const QImage image = currentImage();
    if (image.isNull()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    if (isMirrored()) {
        // Together these map x to width - x, which flips the picture inside the widget; the scale
        // alone would move it off the left edge.
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    painter.drawImage(targetRect(image.size()), image);
}

void VideoView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (track_) track_->displaySizeChanged();
}

void VideoView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (track_) track_->displaySizeChanged();
}

void VideoView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The view is no longer visible here, so displaySize() is now empty.
    if (track_) track_->displaySizeChanged();
}

}  // namespace engine::media
