/*
 * Converts planar YUV pictures to RGB images and allocates and fills buffers that own their
 * memory. The conversion reads through the virtual plane and stride accessors, so it works for
 * other I420Buffer implementations too.
 */
#include "engine/media/i420_buffer.h"

#include <QImage>
#include <algorithm>
#include <cstring>

namespace engine::media {

namespace {

uint8_t clampToByte(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

}  // namespace

I420Buffer::~I420Buffer() = default;

QImage I420Buffer::toImage() const {
    const int w = width();
    const int h = height();
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull()) return image;  // no picture, or too large for a QImage: nothing to show
    for (int row = 0; row < h; ++row) {
        const uint8_t* y = dataY() + row * strideY();
        // Two rows share one chroma row, and below two columns share one sample: pixel (5, 3)
        // reads chroma (2, 1).
        const uint8_t* u = dataU() + (row / 2) * strideU();
        const uint8_t* v = dataV() + (row / 2) * strideV();
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int col = 0; col < w; ++col) {
            // Fixed-point BT.601: 298 = 1.164 * 256 and so on.
            const int c = (y[col] - 16) * 298;
            const int d = u[col / 2] - 128;
            const int e = v[col / 2] - 128;
            // Adding 128 rounds before the shift. With neutral chroma, y = 235 gives (219 * 298 +
            // 128) >> 8 = 255, and y = 16 gives 0.
            out[col] = qRgb(clampToByte((c + 409 * e + 128) >> 8),
                            clampToByte((c - 100 * d - 208 * e + 128) >> 8),
                            clampToByte((c + 516 * d + 128) >> 8));
        }
    }
    return image;
}

OwnedI420Buffer::OwnedI420Buffer(int width, int height) : width_(width), height_(height) {
    // Rounded up for odd sizes: 3 x 3 needs 9 + 2 * 4 = 17 bytes.
    const int chroma = ((width + 1) / 2) * ((height + 1) / 2);
    bytes_ = QByteArray(width * height + 2 * chroma, '\0');
}

void OwnedI420Buffer::fill(uint8_t y, uint8_t u, uint8_t v) {
    const int chroma = chromaWidth() * chromaHeight();
    std::memset(mutableY(), y, static_cast<size_t>(width_) * height_);
    std::memset(mutableU(), u, chroma);
    std::memset(mutableV(), v, chroma);
}

}  // namespace engine::media
