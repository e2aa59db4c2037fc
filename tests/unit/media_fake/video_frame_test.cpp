/*
 * Fills small I420 buffers with one flat colour, wraps them in a VideoFrame and checks the
 * resulting image: its pixel colours against known YUV and RGB pairs, and its size under a 90
 * degree rotation.
 */
#include "engine/media/i420_buffer.h"
#include "engine/media/video_frame.h"

#include <gtest/gtest.h>

using namespace engine::media;

TEST(VideoFrameTest, I420ConvertsToRgbInBt601LimitedRange) {
    const struct {
        uint8_t y, u, v;
        QColor rgb;
    } cases[] = {
        {16, 128, 128, QColor(0, 0, 0)},
        {235, 128, 128, QColor(255, 255, 255)},
        {81, 90, 240, QColor(255, 0, 0)},
        {145, 54, 34, QColor(0, 255, 1)},
    };
    for (const auto& c : cases) {
        auto buffer = std::make_shared<OwnedI420Buffer>(5, 3);  // odd sizes: chroma rounds up
        buffer->fill(c.y, c.u, c.v);
        const QImage image = VideoFrame(buffer, 0).toImage();
        ASSERT_EQ(image.size(), QSize(5, 3));
        // Column 4 and row 2 map to chroma sample (2, 1), which exists only because 5 by 3 rounds
        // up to 3 by 2 chroma samples.
        const QColor got = image.pixelColor(4, 2);
        EXPECT_NEAR(got.red(), c.rgb.red(), 2) << int(c.y);
        EXPECT_NEAR(got.green(), c.rgb.green(), 2) << int(c.y);
        EXPECT_NEAR(got.blue(), c.rgb.blue(), 2) << int(c.y);
    }
}

TEST(VideoFrameTest, RotationSwapsTheReportedSize) {
    auto buffer = std::make_shared<OwnedI420Buffer>(640, 360);
    buffer->fill(16, 128, 128);
    const VideoFrame frame(buffer, 0, 90);
    EXPECT_EQ(frame.size(), QSize(360, 640));
    EXPECT_EQ(frame.toImage().size(), QSize(360, 640));
    EXPECT_TRUE(VideoFrame().isNull());
}
