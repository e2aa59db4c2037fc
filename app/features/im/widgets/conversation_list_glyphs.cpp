/*
 * Draws each icon as strokes in fixed 24 x 24 coordinates and lets the painter's transform fit
 * them to the target rectangle. pixmap() goes through the same paint(), so an icon looks alike on
 * a widget and on a button.
 */
#include "features/im/widgets/conversation_list_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace app {

namespace {
constexpr qreal kGrid = 24.0;
constexpr qreal kStroke = 1.8;
}  // namespace

void ConversationListGlyphs::paint(QPainter& p, const QRectF& rect, Glyph glyph,
                                   const QColor& color) {
    // The transform, pen and brush set below would otherwise leak into the caller's painter; the
    // restore at the end undoes them, so each case must break and not return.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(rect.topLeft());
    // The pen is scaled along with the shape: a 48 x 48 rectangle doubles everything and the 1.8
    // stroke becomes 3.6 wide. A rectangle that is not square stretches the icon.
    p.scale(rect.width() / kGrid, rect.height() / kGrid);
    p.setPen(QPen(color, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::plus:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case Glyph::search:
        p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
        p.drawLine(QPointF(15, 15), QPointF(20, 20));
        break;
    case Glyph::refresh: {
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
        // arc runs from 60 to 340 degrees, leaving a gap on the right, and the arrow head sits at
        // its 60 degree end.
        p.drawArc(QRectF(5, 5, 14, 14), 60 * 16, 280 * 16);
        QPainterPath head;
        head.moveTo(15.5, 3.5);
        head.lineTo(16.5, 7.5);
        head.lineTo(12.5, 8.5);
        p.drawPath(head);
        break;
    }
    case Glyph::trash:
        p.drawLine(QPointF(4, 7), QPointF(20, 7));
        p.drawLine(QPointF(9.5, 7), QPointF(10, 4.5));
        p.drawLine(QPointF(10, 4.5), QPointF(14, 4.5));
        p.drawLine(QPointF(14, 4.5), QPointF(14.5, 7));
        p.drawRoundedRect(QRectF(6.5, 7, 11, 13), 1.5, 1.5);
        p.drawLine(QPointF(10, 10.5), QPointF(10, 16.5));
        p.drawLine(QPointF(14, 10.5), QPointF(14, 16.5));
        break;
    case Glyph::groupAdd:
        p.drawEllipse(QPointF(9, 8), 3.2, 3.2);
        // The upper half of an ellipse, open at the bottom, under the first circle.
        p.drawArc(QRectF(3, 13, 12, 10), 0, 180 * 16);
        p.drawEllipse(QPointF(15.5, 8.5), 2.5, 2.5);
        p.drawLine(QPointF(19, 14), QPointF(19, 20));
        p.drawLine(QPointF(16, 17), QPointF(22, 17));
        break;
    case Glyph::chatBubbleOutline: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(3, 4, 18, 13), 3, 3);
        p.drawPath(bubble);
        QPainterPath tail;
        // The tail stays open at the top, where the bubble's lower edge at y = 17 closes it.
        tail.moveTo(8, 17);
        tail.lineTo(7, 21);
        tail.lineTo(12, 17);
        p.drawPath(tail);
        break;
    }
    }
    p.restore();
}

QPixmap ConversationListGlyphs::pixmap(Glyph glyph, int size, const QColor& color,
                                       qreal devicePixelRatio) {
    // The pixmap is sized in device pixels but painted in logical ones: size 20 at ratio 2
    // allocates 40 x 40, and paint() still gets a 20 x 20 rectangle.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined content, so it must be cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    paint(p, QRectF(0, 0, size, size), glyph, color);
    return pixmap;
}

}  // namespace app
