#include "engine/media/video_frame.h"

#include <QTransform>
#include <algorithm>

namespace engine::media {

namespace {

uint8_t clampToByte(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

QImage convertI420(const I420Buffer& buffer) {
    const int w = buffer.width();
    const int h = buffer.height();
    QImage image(w, h, QImage::Format_RGB32);
    for (int row = 0; row < h; ++row) {
        const uint8_t* y = buffer.dataY() + row * buffer.strideY();
        const uint8_t* u = buffer.dataU() + (row / 2) * buffer.strideU();
        const uint8_t* v = buffer.dataV() + (row / 2) * buffer.strideV();
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int col = 0; col < w; ++col) {
            // Fixed-point BT.601: 298 = 1.164 * 256 and so on.
            const int c = (y[col] - 16) * 298;
            const int d = u[col / 2] - 128;
            const int e = v[col / 2] - 128;
            out[col] = qRgb(clampToByte((c + 409 * e + 128) >> 8),
                            clampToByte((c - 100 * d - 208 * e + 128) >> 8),
                            clampToByte((c + 516 * d + 128) >> 8));
        }
    }
    return image;
}

}  // namespace

VideoFrame::VideoFrame(std::shared_ptr<const I420Buffer> buffer, qint64 timestampUs, int rotation)
    : buffer_(std::move(buffer)), timestampUs_(timestampUs), rotation_(rotation) {}

VideoFrame::VideoFrame(QImage image, qint64 timestampUs) : image_(std::move(image)), timestampUs_(timestampUs) {}

int VideoFrame::width() const {
    const int w = buffer_ ? buffer_->width() : image_.width();
    const int h = buffer_ ? buffer_->height() : image_.height();
    return (rotation_ == 90 || rotation_ == 270) ? h : w;
}

int VideoFrame::height() const {
    const int w = buffer_ ? buffer_->width() : image_.width();
    const int h = buffer_ ? buffer_->height() : image_.height();
    return (rotation_ == 90 || rotation_ == 270) ? w : h;
}

QImage VideoFrame::toImage() const {
    QImage image = buffer_ ? convertI420(*buffer_) : image_;
    if (rotation_ != 0 && !image.isNull()) image = image.transformed(QTransform().rotate(rotation_));
    return image;
}

}  // namespace engine::media
