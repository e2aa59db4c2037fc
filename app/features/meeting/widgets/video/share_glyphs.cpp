/*
 * Draws the share icons as line art on a 24-unit grid and turns them into pixmaps and icons.
 * shareGlyphIcon() wraps the result of shareGlyphPixmap(), which runs paintShareGlyph() on a
 * transparent pixmap sized for the pixel ratio. Shapes are given in grid units, so one description
 * serves every size.
 */
#include "features/meeting/widgets/video/share_glyphs.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace app {

void paintShareGlyph(QPainter& p, const QRectF& r, ShareGlyph glyph, const QColor& color) {
    // Pairs with restore() at the end, so that the hint, pen and brush changed here, also in the
    // recording case, do not leak into the caller's painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Only the width sets the unit, so a rectangle that is not square still gets an undistorted
    // glyph. At a width of 48 a unit is 2 and the pen is 4 wide.
    const double u = r.width() / 24.0;  // drawn on a 24-unit grid
    const auto at = [&](double x, double y) { return QPointF(r.left() + x * u, r.top() + y * u); };
    const auto box = [&](double x, double y, double w, double h) {
        return QRectF(at(x, y), QSizeF(w * u, h * u));
    };
    QPen pen(color, 2 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case ShareGlyph::presentToAll: {
        p.drawRoundedRect(box(2, 4, 20, 14), 1.5 * u, 1.5 * u);
        p.drawLine(at(12, 15), at(12, 8));
        p.drawPolyline(QPolygonF({at(8.5, 11), at(12, 7.5), at(15.5, 11)}));
        p.drawLine(at(8, 21), at(16, 21));
        break;
    }
    case ShareGlyph::screenShare: {
        p.drawRoundedRect(box(2, 4, 20, 13), 1.5 * u, 1.5 * u);
        p.drawLine(at(8, 21), at(16, 21));
        p.drawLine(at(12, 17), at(12, 21));
        QPainterPath arrow;
        arrow.moveTo(at(7, 14));
        arrow.quadTo(at(8, 9), at(14, 9));
        p.drawPath(arrow);
        p.drawPolyline(QPolygonF({at(12, 7), at(14.5, 9), at(12, 11)}));
        break;
    }
    case ShareGlyph::fullscreen: {
        p.drawPolyline(QPolygonF({at(4, 9), at(4, 4), at(9, 4)}));
        p.drawPolyline(QPolygonF({at(15, 4), at(20, 4), at(20, 9)}));
        p.drawPolyline(QPolygonF({at(20, 15), at(20, 20), at(15, 20)}));
        p.drawPolyline(QPolygonF({at(9, 20), at(4, 20), at(4, 15)}));
        break;
    }
    case ShareGlyph::close:
        p.drawLine(at(6, 6), at(18, 18));
        p.drawLine(at(18, 6), at(6, 18));
        break;
    case ShareGlyph::exitMeeting:
        p.drawPolyline(QPolygonF({at(10, 4), at(4, 4), at(4, 20), at(10, 20)}));
        p.drawLine(at(9, 12), at(20, 12));
        p.drawPolyline(QPolygonF({at(16, 8), at(20, 12), at(16, 16)}));
        break;
    case ShareGlyph::recording:
        p.drawEllipse(box(3, 3, 18, 18));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(box(7.5, 7.5, 9, 9));
        break;
    }
    p.restore();
}

QPixmap shareGlyphPixmap(ShareGlyph glyph, const QColor& color, int size) {
    // Without an application object the ratio falls back to 1. At ratio 2 a glyph of size 64 gets
    // 128 by 128 pixels, yet is still drawn in coordinates from 0 to 64.
    const qreal dpr = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap has undefined content, so it is cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paintShareGlyph(p, QRectF(0, 0, size, size), glyph, color);
    return pixmap;
}

QIcon shareGlyphIcon(ShareGlyph glyph, const QColor& color, int size) {
    return QIcon(shareGlyphPixmap(glyph, color, size));
}

}  // namespace app
