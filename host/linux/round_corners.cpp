#include "host/linux/round_corners.h"

#include <QPainterPath>
#include <QRegion>
#include <QWidget>

namespace host {

void applyRoundedRegion(QWidget* window, bool rounded) {
    if (!window) return;
    const int w = window->width();
    const int h = window->height();
    if (!rounded) {
        window->clearMask();
        return;
    }
    if (w <= 0 || h <= 0) return;
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, w + 1, h + 1), kCornerEllipse / 2.0, kCornerEllipse / 2.0);
    window->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

}  // namespace host
