/*
 * Builds a rounded window outline as a QRegion and sets it as a widget's mask, or clears the mask.
 * Both the single-window and the whole-process functions go through applyRoundedRegion().
 */
#include "host/linux/round_corners.h"

#include <QApplication>
#include <QRegion>
#include <QWidget>

namespace host {

QRegion roundedWindowRegion(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    // For 100 x 50 this gives w 101, h 51 and r 4: one band is 93 wide and full height, the other
    // full width and 43 high, and the bottom-right ellipse starts at (93, 43).
    const int w = width + 1;
    const int h = height + 1;
    const int e = kCornerEllipse;
    const int r = e / 2;
    // Two crossing bands plus a quarter of an ellipse in each corner.
    QRegion region(r, 0, w - 2 * r, h);
    region += QRegion(0, r, w, h - 2 * r);
    region += QRegion(QRect(0, 0, e, e), QRegion::Ellipse);
    region += QRegion(QRect(w - e, 0, e, e), QRegion::Ellipse);
    region += QRegion(QRect(0, h - e, e, e), QRegion::Ellipse);
    region += QRegion(QRect(w - e, h - e, e, e), QRegion::Ellipse);
    return region;
}

void applyRoundedRegion(QWidget* window, bool rounded) {
    if (!window) return;
    if (!rounded) {
        window->clearMask();
        return;
    }
    const QRegion region = roundedWindowRegion(window->width(), window->height());
    if (!region.isEmpty()) window->setMask(region);
}

int applyRoundedRegionToTopLevelWindows(bool rounded) {
    int touched = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isWindow() || !window->isVisible() || window->isMinimized() || window->isMaximized()) continue;
        applyRoundedRegion(window, rounded);
        ++touched;
    }
    return touched;
}

}  // namespace host
