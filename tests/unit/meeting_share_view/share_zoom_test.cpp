#include <gtest/gtest.h>

#include "features/meeting/widgets/video/share_zoom.h"

namespace app {
namespace {

using namespace share_zoom;

QTransform zoomed(double scale, double dx = 0, double dy = 0) {
    return QTransform(scale, 0, 0, scale, dx, dy);
}

TEST(ShareZoom, DoubleTapZoomsInAroundThePressOrBackToWhole) {
    struct Case {
        const char* what;
        QTransform current;
        std::optional<QPointF> press;
        double scaleAfter;
        QPointF fixedPoint;  // stays where it was (zooming in only)
    };
    const Case cases[] = {
        {"whole picture: 2.5 times around the press", {}, QPointF(400, 300), 2.5, {400, 300}},
        {"no press recorded: around the origin", {}, std::nullopt, 2.5, {0, 0}},
        {"1.05 is not yet zoomed in", zoomed(1.05), QPointF(100, 50), 2.5, {100, 50}},
        {"just above 1.05 goes back", zoomed(1.06, -20, -10), QPointF(100, 50), 1.0, {}},
        {"zoomed in goes back", zoomed(2.5, -600, -450), QPointF(10, 10), 1.0, {}},
        {"at the limit goes back", zoomed(8, -100, -100), std::nullopt, 1.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QTransform after = doubleTapTransform(c.current, c.press);
        EXPECT_DOUBLE_EQ(maxAxisScale(after), c.scaleAfter);
        if (c.scaleAfter == 1.0) {
            EXPECT_TRUE(after.isIdentity());
        } else {
            EXPECT_EQ(after.map(c.fixedPoint), c.fixedPoint);
            // The translation is minus 1.5 times the press.
            EXPECT_DOUBLE_EQ(after.dx(), -1.5 * c.fixedPoint.x());
            EXPECT_DOUBLE_EQ(after.dy(), -1.5 * c.fixedPoint.y());
        }
    }
}

TEST(ShareZoom, TheLargestAxisScaleCounts) {
    EXPECT_DOUBLE_EQ(maxAxisScale(QTransform()), 1.0);
    EXPECT_DOUBLE_EQ(maxAxisScale(QTransform::fromScale(1.2, 3)), 3.0);
    EXPECT_DOUBLE_EQ(maxAxisScale(QTransform::fromScale(2, 2) * QTransform::fromTranslate(9, 9)),
                     2.0);
}

TEST(ShareZoom, WheelZoomStaysWithinItsLimitsAroundThePointer) {
    struct Case {
        double from;
        double factor;
        double to;
    };
    const Case cases[] = {{1, 2, 2}, {4, 2, 6}, {1, 0.5, 1}, {3, 0.5, 1.5}};
    const QPointF pointer(120, 80);
    for (const Case& c : cases) {
        const QTransform start = zoomed(c.from, pointer.x() * (1 - c.from), pointer.y() * (1 - c.from));
        const QTransform after = zoomedAround(start, pointer, c.factor, kViewMinScale, kViewMaxScale);
        EXPECT_DOUBLE_EQ(maxAxisScale(after), c.to) << c.from << " x" << c.factor;
        EXPECT_EQ(after.map(pointer), pointer) << c.from << " x" << c.factor;
    }
}

}  // namespace
}  // namespace app
