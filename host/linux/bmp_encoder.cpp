/*
 * Encodes an image as an uncompressed 24-bit BMP in memory: two headers, then the pixel rows. The
 * buffer starts zero-filled, so row padding and unused header fields need no writes of their own.
 */
#include "host/linux/bmp_encoder.h"

#include <QImage>
#include <QtEndian>

namespace host {
namespace {
constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr quint16 kBitsPerPixel = 24;

void put16(char* at, quint16 v) { qToLittleEndian(v, at); }
// Works at unaligned addresses, which the header offsets 2 and 10 call for.
void put32(char* at, quint32 v) { qToLittleEndian(v, at); }
}  // namespace

// Rows are padded to a multiple of 4 bytes: width 5 needs 15 and gets 16.
int bmpStride(int width) { return ((width * 3 + 3) / 4) * 4; }

QByteArray encodeBmp24(const QImage& source) {
    if (source.isNull()) return {};
    // Gives the loop below three bytes per pixel, whatever the source format.
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    const int w = image.width();
    const int h = image.height();
    const int stride = bmpStride(w);
    const quint32 imageSize = static_cast<quint32>(stride) * static_cast<quint32>(h);

    QByteArray out(kBmpHeadersSize + static_cast<qsizetype>(imageSize), '\0');
    char* d = out.data();
    d[0] = 'B';
    d[1] = 'M';
    put32(d + 2, kBmpHeadersSize + imageSize);
    put32(d + 10, kBmpHeadersSize);
    char* info = d + kFileHeaderSize;
    put32(info + 0, kInfoHeaderSize);
    put32(info + 4, static_cast<quint32>(w));
    put32(info + 8, static_cast<quint32>(h));  // positive: bottom row first
    put16(info + 12, 1);
    put16(info + 14, kBitsPerPixel);
    put32(info + 20, imageSize);  // compression (offset 16) and the rest stay 0

    char* pixels = d + kBmpHeadersSize;
    for (int y = 0; y < h; ++y) {
        // Output row 0 is the image's last row; red and blue swap places because BMP stores BGR.
        const uchar* rgb = image.constScanLine(h - 1 - y);
        char* row = pixels + static_cast<qsizetype>(y) * stride;
        for (int x = 0; x < w; ++x) {
            row[x * 3 + 0] = static_cast<char>(rgb[x * 3 + 2]);
            row[x * 3 + 1] = static_cast<char>(rgb[x * 3 + 1]);
            row[x * 3 + 2] = static_cast<char>(rgb[x * 3 + 0]);
        }
    }
    return out;
}

}  // namespace host
