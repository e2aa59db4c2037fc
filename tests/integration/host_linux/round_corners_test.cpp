/*
 * Checks the region that gives a window rounded corners, first as plain geometry and then as the
 * mask set on a widget.
 */
#include <gtest/gtest.h>

#include <QRegion>
#include <QWidget>

#include "host/linux/round_corners.h"

namespace {

TEST(RoundedWindowRegionTest, SpansOnePixelPastTheWindowWithRoundedCorners) {
    const QRegion region = host::roundedWindowRegion(300, 200);
    // QRect(0, 0, 301, 201) covers x 0 to 300 and y 0 to 200, so for a 300 by 200 window the
    // pixels at x = 300 and y = 200 still belong to the region.
    EXPECT_EQ(region.boundingRect(), QRect(0, 0, 301, 201));
    struct Point {
        int x, y;
        bool inside;
    };
    for (const Point& p : std::vector<Point>{{150, 100, true},
                                             {0, 100, true},
                                             {300, 100, true},
                                             {150, 0, true},
                                             {150, 200, true},
                                             {4, 0, true},  // where the corner ellipse meets the edge
                                             {0, 0, false},
                                             {300, 0, false},
                                             {0, 200, false},
                                             {300, 200, false}}) {
        EXPECT_EQ(region.contains(QPoint(p.x, p.y)), p.inside) << p.x << "," << p.y;
    }
}

TEST(RoundedWindowRegionTest, NoShapeWithoutAPositiveSize) {
    EXPECT_TRUE(host::roundedWindowRegion(0, 200).isEmpty());
    EXPECT_TRUE(host::roundedWindowRegion(300, -1).isEmpty());
}

TEST(ApplyRoundedRegionTest, SetsAndClearsTheWindowMask) {
    QWidget window;
    window.resize(300, 200);
    host::applyRoundedRegion(&window, true);
    // The mask must equal the region for the widget's current size, so the resize has to come
    // before the call.
    EXPECT_EQ(window.mask(), host::roundedWindowRegion(300, 200));
    host::applyRoundedRegion(&window, false);
    EXPECT_TRUE(window.mask().isEmpty());
}

}  // namespace
