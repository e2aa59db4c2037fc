/*
 * Paints the call's symbols as vector shapes designed in a 24-unit box. paintCallGlyph() maps that
 * box onto the target rectangle, sets a plain fill and draws the chosen shape; the "off" variants
 * are the normal shape with a diagonal line on top. The painter's state is saved first and
 * restored at the end, so the helpers may change pen, brush and transform freely.
 */
#include "features/call/widgets/call_glyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace app {

namespace {

// A telephone handset in a 24-unit box.
QPainterPath handset() {
    QPainterPath p;
    p.moveTo(6.6, 10.8);
    p.cubicTo(8.0, 13.6, 10.4, 16.0, 13.2, 17.4);
    p.lineTo(15.4, 15.2);
    p.cubicTo(15.7, 14.9, 16.1, 14.8, 16.4, 15.0);
    p.cubicTo(17.5, 15.4, 18.7, 15.6, 20.0, 15.6);
    p.cubicTo(20.6, 15.6, 21.0, 16.0, 21.0, 16.6);
    p.lineTo(21.0, 20.0);
    p.cubicTo(21.0, 20.6, 20.6, 21.0, 20.0, 21.0);
    // The long outer back of the handset, running from the lower right end to the upper left one.
    p.cubicTo(10.6, 21.0, 3.0, 13.4, 3.0, 4.0);
    p.cubicTo(3.0, 3.4, 3.4, 3.0, 4.0, 3.0);
    p.lineTo(7.5, 3.0);
    p.cubicTo(8.1, 3.0, 8.5, 3.4, 8.5, 4.0);
    p.cubicTo(8.5, 5.3, 8.7, 6.5, 9.1, 7.6);
    p.cubicTo(9.2, 7.9, 9.1, 8.3, 8.9, 8.6);
    p.closeSubpath();
    return p;
}

// Leaves its pen set, so it has to come last in a glyph.
void strike(QPainter& painter, const QColor& color) {
    painter.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(3, 3), QPointF(21, 21));
}

}  // namespace

void paintCallGlyph(QPainter& painter, const QRectF& rect, CallGlyph glyph, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    // Pen widths scale along with the shapes: in a 48-pixel square the factor is 2 and a 1.8 line
    // comes out 3.6 wide. A rectangle that is not square would distort the glyph.
    painter.scale(rect.width() / 24.0, rect.height() / 24.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    switch (glyph) {
        case CallGlyph::hangUp:
            // The handset turned down.
            painter.translate(12, 12);
            // The translations around it make (12, 12) the pivot. The turn is clockwise and brings
            // the handset's ends, near (3, 4) and (20, 21), level at a y of about 11.3, one at
            // each side.
            painter.rotate(135);
            painter.translate(-12, -12);
            painter.drawPath(handset());
            break;
        case CallGlyph::phone:
            painter.drawPath(handset());
            break;
        case CallGlyph::camera:
        case CallGlyph::cameraOff: {
            painter.drawRoundedRect(QRectF(2, 6, 14, 12), 2.5, 2.5);
            QPainterPath lens;
            lens.moveTo(17, 10.5);
            lens.lineTo(22, 7.5);
            lens.lineTo(22, 16.5);
            lens.lineTo(17, 13.5);
            lens.closeSubpath();
            painter.drawPath(lens);
            if (glyph == CallGlyph::cameraOff) strike(painter, color);
            break;
        }
        case CallGlyph::mic:
        case CallGlyph::micOff:
            painter.drawRoundedRect(QRectF(9, 2.5, 6, 11.5), 3, 3);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock, so
            // this is the lower half. Its lowest point is 5.5 + 12 = 17.5, where the stem begins.
            painter.drawArc(QRectF(5.5, 5.5, 13, 12), 180 * 16, 180 * 16);
            painter.drawLine(QPointF(12, 17.5), QPointF(12, 21));
            painter.drawLine(QPointF(8.5, 21), QPointF(15.5, 21));
            if (glyph == CallGlyph::micOff) strike(painter, color);
            break;
    }
    painter.restore();
}

}  // namespace app
