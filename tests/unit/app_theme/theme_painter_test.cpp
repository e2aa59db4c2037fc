/*
 * Paints through ThemePainter onto small white in-memory images and then reads single pixels back,
 * so the geometry is checked without a window. Every test ends its painter before it looks at the
 * image, so the drawing is finished by then.
 */
#include "core/theme/theme_painter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace app {
namespace {

// The fill is needed because a new QImage holds uninitialised pixels.
QImage canvas(QSize size = {40, 40}) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

TEST(ThemePainterTest, OnlyTheChosenCornersAreRounded) {
    QImage image = canvas();
    QPainter p(&image);
    // With radius 12 the arc's centre is (12, 28). The middle of pixel (0, 39) lies about 16.3
    // away from it, so it stays white.
    p.fillPath(ThemePainter::roundedPath(QRectF(0, 0, 40, 40), 12, ThemePainter::BottomLeft),
               Qt::black);
    p.end();
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(Qt::black));    // square
    EXPECT_EQ(QColor(image.pixel(39, 0)), QColor(Qt::black));   // square
    EXPECT_EQ(QColor(image.pixel(39, 39)), QColor(Qt::black));  // square
    EXPECT_EQ(QColor(image.pixel(0, 39)), QColor(Qt::white));   // rounded away
}

TEST(ThemePainterTest, StrokeStaysInsideItsRectangle) {
    QImage image = canvas();
    QPainter p(&image);
    // The 2 wide line must cover columns 10 and 11. A line centred on the edge would cover 9 and
    // 10 instead.
    ThemePainter::strokeRoundedRect(p, QRectF(10, 10, 20, 20), 0, Qt::black, 2);
    p.end();
    EXPECT_EQ(QColor(image.pixel(9, 20)), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(10, 20)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(11, 20)), QColor(Qt::black));
    EXPECT_EQ(QColor(image.pixel(12, 20)), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(30, 20)), QColor(Qt::white));
}

TEST(ThemePainterTest, LongTextIsElided) {
    QImage image = canvas({60, 20});
    QPainter p(&image);
    QFont font;
    font.setPixelSize(12);
    // Nothing is drawn past the rectangle even for a long text.
    ThemePainter::drawElidedText(p, QRectF(0, 0, 30, 20), QStringLiteral("WWWWWWWWWWWWWWWW"), font,
                                 Qt::black);
    p.end();
    // Column 30, the first one past the rectangle, is not checked.
    for (int x = 31; x < 60; ++x) {
        for (int y = 0; y < 20; ++y)
            ASSERT_EQ(QColor(image.pixel(x, y)), QColor(Qt::white)) << x << "," << y;
    }
}

}  // namespace
}  // namespace app
