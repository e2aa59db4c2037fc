#pragma once

#include <QByteArray>

class QImage;

namespace host {

inline constexpr int kBmpHeadersSize = 54;  // 14-byte file header + 40-byte info header

// Bytes of one 24-bit row, padded to a multiple of 4.
int bmpStride(int width);

// |image| as a 24-bit, bottom-up, uncompressed BMP file (blue, green, red per pixel).
// Empty for a null image.
QByteArray encodeBmp24(const QImage& image);

}  // namespace host
