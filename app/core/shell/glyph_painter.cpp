/*
 * Builds each icon as vector shapes in grid units and lets the painter's transform fit them to the
 * target rectangle. The helpers return bare paths; paint() sets up the transform, pen and brush,
 * then picks the shapes. The chat, people, camera and person icons follow the filled flag, while
 * the gear, eye and error icons set their own brush and look the same either way.
 */
#include "core/shell/glyph_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>

namespace app {

namespace {

constexpr qreal kGrid = 24.0;
constexpr qreal kStroke = 1.8;
constexpr int kGearTeeth = 8;

QPainterPath chatPath() {
    QPainterPath path;
    path.addRoundedRect(QRectF(3, 4, 18, 13), 4, 4);
    QPainterPath tail;
    tail.moveTo(7, 16);
    tail.lineTo(7, 21);
    tail.lineTo(12, 16);
    tail.closeSubpath();
    // The tail starts at y 16, inside the bubble that ends at 17; uniting them removes the edges
    // where they overlap, so the outline runs round both.
    return path.united(tail);
}

QPainterPath personPath(const QPointF& head, qreal headRadius, const QRectF& shoulders) {
    QPainterPath path;
    path.addEllipse(head, headRadius, headRadius);
    QPainterPath body;
    body.moveTo(shoulders.left(), shoulders.bottom());
    // The arc's box is twice as tall as the shoulders, so only its upper half is used. For a top
    // of 14 and a height of 6.5 the ellipse is centred at 20.5, and the arc runs from the left end
    // over the top to the right.
    body.arcTo(QRectF(shoulders.left(), shoulders.top(), shoulders.width(), shoulders.height() * 2),
               180, -180);
    body.closeSubpath();
    path.addPath(body);
    return path;
}

QPainterPath videoCameraPath() {
    QPainterPath path;
    path.addRoundedRect(QRectF(2, 6, 13, 12), 2.5, 2.5);
    QPolygonF lens;
    lens << QPointF(16.5, 10) << QPointF(22, 6.5) << QPointF(22, 17.5) << QPointF(16.5, 14);
    path.addPolygon(lens);
    // A polygon added to a path stays open; this draws the lens's last edge.
    path.closeSubpath();
    return path;
}

QPainterPath gearPath() {
    QPainterPath teeth;
    const QPointF centre(12, 12);
    for (int i = 0; i < kGearTeeth; ++i) {
        QTransform turn;
        turn.translate(centre.x(), centre.y());
        turn.rotate(360.0 / kGearTeeth * i);
        QPainterPath tooth;
        // Drawn around the origin, then turned in steps of 45 degrees and moved to the centre. A
        // tooth spans 5 to 10 units out, so it overlaps the ring of radius 7 and stands 3 units
        // proud.
        tooth.addRoundedRect(QRectF(-1.8, -10, 3.6, 5), 1, 1);
        teeth.addPath(turn.map(tooth));
    }
    QPainterPath ring;
    ring.addEllipse(centre, 7, 7);
    return ring.united(teeth);
}

QPainterPath eyePath() {
    QPainterPath path;
    path.moveTo(2, 12);
    // The curve reaches only halfway to its control point: the lid peaks at y 7, not 2.
    path.quadTo(12, 2, 22, 12);
    path.quadTo(12, 22, 2, 12);
    path.closeSubpath();
    return path;
}

}  // namespace

void GlyphPainter::paint(QPainter& painter, const QRectF& rect, Glyph glyph, const QColor& color,
                         bool filled) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / kGrid, rect.height() / kGrid);
    // The pen scales with the grid, so a 26-pixel icon gets a stroke of 1.8 * 26 / 24 = 1.95
    // pixels.
    QPen pen(color, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(filled ? QBrush(color) : Qt::NoBrush);

    switch (glyph) {
        case Glyph::chat:
            painter.drawPath(chatPath());
            break;
        case Glyph::people:
            painter.drawPath(personPath(QPointF(16.5, 8.5), 2.6, QRectF(13, 14, 9, 5)));
            painter.drawPath(personPath(QPointF(9, 8), 3.4, QRectF(2.5, 14, 13, 6)));
            break;
        case Glyph::videoCamera:
            painter.drawPath(videoCameraPath());
            break;
        case Glyph::person:
            painter.drawPath(personPath(QPointF(12, 7.5), 4, QRectF(4, 14, 16, 6.5)));
            break;
        case Glyph::gear: {
            painter.setBrush(color);
            painter.setPen(Qt::NoPen);
            QPainterPath gear = gearPath();
            QPainterPath hole;
            hole.addEllipse(QPointF(12, 12), 3, 3);
            // Cutting the hole out of the path lets the background show through it.
            painter.drawPath(gear.subtracted(hole));
            break;
        }
        case Glyph::eye:
        case Glyph::eyeOff:
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(eyePath());
            painter.setBrush(color);
            painter.drawEllipse(QPointF(12, 12), 2.6, 2.6);
            if (glyph == Glyph::eyeOff) painter.drawLine(QPointF(4, 4), QPointF(20, 20));
            break;
        case Glyph::error: {
            painter.setBrush(color);
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QPointF(12, 12), 10, 10);
            painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(12, 7), QPointF(12, 13));
            // The round cap turns this single point into the dot of the exclamation mark.
            painter.drawPoint(QPointF(12, 16.8));
            break;
        }
    }
    // Gives the caller back its own transform, pen and brush for whatever it paints next.
    painter.restore();
}

}  // namespace app
