#include "engine/media/livekit/webrtc_i420_buffer.h"

#include <api/video/i420_buffer.h>

#include <QImage>
#include <cstdlib>
#include <gtest/gtest.h>

using engine::media::I420Buffer;
using engine::media::WebRtcI420Buffer;

// A decoded picture is shown through libyuv's converter: it gives the picture the portable
// converter gives, at odd sizes too, and at the ends of every range, where the clamping is.
TEST(WebRtcI420BufferTest, ConvertsAsThePortableConverterDoes) {
    const struct {
        int width, height;
    } sizes[] = {{7, 5}, {64, 36}, {1, 1}};
    for (const auto& size : sizes) {
        auto picture = webrtc::I420Buffer::Create(size.width, size.height);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                picture->MutableDataY()[y * picture->StrideY() + x] = uint8_t((x * 37 + y * 91) % 256);
        for (int y = 0; y < picture->ChromaHeight(); ++y)
            for (int x = 0; x < picture->ChromaWidth(); ++x) {
                picture->MutableDataU()[y * picture->StrideU() + x] = uint8_t((x * 53 + y * 17) % 256);
                picture->MutableDataV()[y * picture->StrideV() + x] = uint8_t(255 - (x * 29 + y * 71) % 256);
            }
        const WebRtcI420Buffer buffer(picture);
        const QImage fast = buffer.toImage();
        const QImage portable = buffer.I420Buffer::toImage();
        ASSERT_EQ(fast.size(), QSize(size.width, size.height));
        ASSERT_EQ(fast.format(), portable.format());
        int worst = 0;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const QRgb a = fast.pixel(x, y), b = portable.pixel(x, y);
                EXPECT_EQ(qAlpha(a), 255);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(worst, 3) << size.width << "x" << size.height;
    }
}
