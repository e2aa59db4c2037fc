#include "engine/media/livekit/webrtc_i420_buffer.h"

#include <api/video/i420_buffer.h>
#include <common_video/include/video_frame_buffer.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

using engine::media::I420Buffer;
using engine::media::WebRtcI420Buffer;

// A decoded picture is shown through libyuv's converter: it gives the picture the portable
// converter gives, at odd sizes too, with rows longer than the picture (as decoders give them),
// and at the ends of every range, where the clamping is.
TEST(WebRtcI420BufferTest, ConvertsAsThePortableConverterDoes) {
    const struct {
        int width, height, strideY, strideUV;  // 0: tight
    } cases[] = {{7, 5, 0, 0}, {64, 36, 0, 0}, {1, 1, 0, 0}, {7, 5, 16, 12}, {33, 18, 48, 32}};
    for (const auto& c : cases) {
        const auto picture = c.strideY ? webrtc::I420Buffer::Create(c.width, c.height, c.strideY, c.strideUV, c.strideUV)
                                       : webrtc::I420Buffer::Create(c.width, c.height);
        // Past the end of each row: what a converter that steps by the width would show.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < picture->StrideY(); ++x)
                picture->MutableDataY()[y * picture->StrideY() + x] =
                    x < c.width ? uint8_t((x * 37 + y * 91) % 256) : uint8_t(255);
        for (int y = 0; y < picture->ChromaHeight(); ++y)
            for (int x = 0; x < picture->StrideU(); ++x) {
                const bool inside = x < picture->ChromaWidth();
                picture->MutableDataU()[y * picture->StrideU() + x] = inside ? uint8_t((x * 53 + y * 17) % 256) : 0;
                picture->MutableDataV()[y * picture->StrideV() + x] =
                    inside ? uint8_t(255 - (x * 29 + y * 71) % 256) : 255;
            }
        const WebRtcI420Buffer buffer(picture);
        const QImage fast = buffer.toImage();
        const QImage portable = buffer.I420Buffer::toImage();
        ASSERT_EQ(fast.size(), QSize(c.width, c.height));
        ASSERT_EQ(fast.format(), portable.format());
        int worst = 0;
        for (int y = 0; y < c.height; ++y) {
            // The words themselves: QImage::pixel() reports an RGB32 pixel opaque whatever is stored.
            const auto* words = reinterpret_cast<const QRgb*>(fast.constScanLine(y));
            for (int x = 0; x < c.width; ++x) {
                const QRgb a = words[x], b = portable.pixel(x, y);
                EXPECT_EQ(qAlpha(a), 255) << x << "," << y;
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        }
        EXPECT_LE(worst, 3) << c.width << "x" << c.height << " rows of " << picture->StrideY();
    }
}

// A picture wider than a QImage can be (a peer's stream is not bounded by any camera) is shown
// as nothing, by either converter, rather than written through the null image's rows.
TEST(WebRtcI420BufferTest, APictureTooLargeToShowGivesANullImage) {
    constexpr int kWidth = 1 << 27;  // past QImage's limit for 32-bit pixels: it allocates nothing
    static const uint8_t plane[16] = {};
    const WebRtcI420Buffer buffer(
        webrtc::WrapI420Buffer(kWidth, 1, plane, kWidth, plane, kWidth / 2, plane, kWidth / 2, [] {}));
    EXPECT_TRUE(buffer.toImage().isNull());
    EXPECT_TRUE(buffer.I420Buffer::toImage().isNull());
}
