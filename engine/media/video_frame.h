#pragma once

#include "engine/media/i420_buffer.h"

#include <QImage>
#include <QSize>
#include <memory>

namespace engine::media {

// One picture of a video track: either an I420 buffer (decoded or captured video) or a QImage.
class VideoFrame {
public:
    VideoFrame() = default;
    VideoFrame(std::shared_ptr<const I420Buffer> buffer, qint64 timestampUs, int rotation = 0);
    VideoFrame(QImage image, qint64 timestampUs);

    bool isNull() const { return !buffer_ && image_.isNull(); }
    int width() const;
    int height() const;
    QSize size() const { return {width(), height()}; }
    // Clockwise degrees (0, 90, 180, 270) that the picture must be turned to stand upright.
    int rotation() const { return rotation_; }
    qint64 timestampUs() const { return timestampUs_; }

    std::shared_ptr<const I420Buffer> i420() const { return buffer_; }
    // The picture as RGB, upright; converts an I420 buffer (BT.601, limited range).
    QImage toImage() const;

private:
    std::shared_ptr<const I420Buffer> buffer_;
    QImage image_;
    qint64 timestampUs_ = 0;
    int rotation_ = 0;
};

}  // namespace engine::media
