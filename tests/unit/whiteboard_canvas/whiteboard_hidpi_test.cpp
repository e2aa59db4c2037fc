#include <gtest/gtest.h>

#include <QTest>

#include "features/meeting/whiteboard/whiteboard_canvas.h"
#include "features/meeting/whiteboard/whiteboard_surface.h"

namespace app {
namespace {

// Set before the application starts: this suite runs on a screen of twice the density, as at
// 200 % scaling.
const bool kScaled = [] {
    qputenv("QT_SCALE_FACTOR", "2");
    return true;
}();

TEST(WhiteboardHiDpi, TheBoardDrawsAtTheScreensPixelDensity) {
    ASSERT_TRUE(kScaled);
    WhiteboardCanvas canvas(1, [] { return qint64(5000); });
    canvas.resize(600, 344);
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    WhiteboardSurface* surface = canvas.surface();
    ASSERT_EQ(surface->devicePixelRatioF(), 2.0);

    QTest::mousePress(surface, Qt::LeftButton, {}, {100, 100});
    QMouseEvent move(QEvent::MouseMove, QPointF(400, 100), surface->mapToGlobal(QPointF(400, 100)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &move);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, {400, 100});

    // One layer pixel per screen pixel: a 4-px line is 8 screen pixels with sharp edges, not a
    // 4-px line blown up.
    const QImage& layer = surface->layer();
    EXPECT_EQ(layer.devicePixelRatio(), 2.0);
    EXPECT_EQ(layer.size(), surface->size() * 2);
    EXPECT_EQ(qAlpha(layer.pixel(500, 200)), 255);
    EXPECT_EQ(qAlpha(layer.pixel(500, 196)), 255);
    EXPECT_EQ(qAlpha(layer.pixel(500, 193)), 0);
}

}  // namespace
}  // namespace app
