/*
 * Presents one picture, held either as an I420 buffer or as a QImage, through one interface. The
 * pixels stay stored as they came: width() and height() only swap the numbers, and the turn itself
 * is done in toImage().
 */
#include "engine/media/video_frame.h"

#include <QTransform>

namespace engine::media {

VideoFrame::VideoFrame(std::shared_ptr<const I420Buffer> buffer, qint64 timestampUs, int rotation)
    : buffer_(std::move(buffer)), timestampUs_(timestampUs), rotation_(rotation) {}

VideoFrame::VideoFrame(QImage image, qint64 timestampUs) : image_(std::move(image)), timestampUs_(timestampUs) {}

int VideoFrame::width() const {
    const int w = buffer_ ? buffer_->width() : image_.width();
    const int h = buffer_ ? buffer_->height() : image_.height();
    // A 640x480 buffer with rotation 90 reports 480x640; with 180 it stays 640x480.
    return (rotation_ == 90 || rotation_ == 270) ? h : w;
}

int VideoFrame::height() const {
    const int w = buffer_ ? buffer_->width() : image_.width();
    const int h = buffer_ ? buffer_->height() : image_.height();
    return (rotation_ == 90 || rotation_ == 270) ? w : h;
}

QImage VideoFrame::toImage() const {
    QImage image = buffer_ ? buffer_->toImage() : image_;
    // Frames built from a QImage keep rotation 0, so they come back unturned.
    if (rotation_ != 0 && !image.isNull()) image = image.transformed(QTransform().rotate(rotation_));
    return image;
}

}  // namespace engine::media
