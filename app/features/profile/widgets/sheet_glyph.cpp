/*
 * Draws each icon as strokes given in fixed 24 x 24 coordinates. paintSheetGlyph() prepares the
 * painter (offset, scale, round pen, no brush) and then hands it to the one draw function that
 * matches the glyph. The draw functions rely on that state and set none of it back, because the
 * closing restore() undoes whatever they change.
 */
#include "features/profile/widgets/sheet_glyph.h"

#include <QPainter>
#include <QPainterPath>

namespace app {

namespace {

constexpr qreal kGrid = 24.0;
// In grid units, so the line scales with the icon: in a 20 pixel rectangle it is 1.8 * 20 / 24 =
// 1.5 pixels wide.
constexpr qreal kStroke = 1.8;

void drawPerson(QPainter& p) {
    p.drawEllipse(QPointF(12, 8), 4, 4);
    QPainterPath body;
    body.moveTo(4, 21);
    // The curve stays below its control points: its highest point is at y = (21 + 3 * 15 + 3 * 15
    // + 21) / 8 = 16.5, clear of the head, which ends at y = 12. The path is left open, so no line
    // closes the shoulders.
    body.cubicTo(4, 15, 20, 15, 20, 21);
    p.drawPath(body);
}

void drawVideoCollection(QPainter& p) {
    p.drawRoundedRect(QRectF(7, 3, 14, 14), 2, 2);
    p.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(3, 21), QPointF(17, 21)}));
    p.drawPolygon(QPolygonF({QPointF(12, 7), QPointF(17, 10), QPointF(12, 13)}));
}

void drawDevices(QPainter& p) {
    p.drawRoundedRect(QRectF(2, 4, 14, 10), 1.5, 1.5);
    p.drawLine(QPointF(6, 18), QPointF(12, 18));
    p.drawLine(QPointF(9, 14), QPointF(9, 18));
    p.drawRoundedRect(QRectF(17, 8, 5, 12), 1.5, 1.5);
}

void drawBell(QPainter& p) {
    QPainterPath bell;
    bell.moveTo(5, 17);
    bell.lineTo(6, 15.5);
    bell.lineTo(6, 10);
    bell.cubicTo(6, 6, 9, 4, 12, 4);
    bell.cubicTo(15, 4, 18, 6, 18, 10);
    bell.lineTo(18, 15.5);
    bell.lineTo(19, 17);
    bell.closeSubpath();
    p.drawPath(bell);
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
    // Starting at 180 degrees and sweeping 180 more gives the lower half of the ellipse, the
    // clapper.
    p.drawArc(QRectF(10, 17.5, 4, 3.5), 180 * 16, 180 * 16);
}

void drawShield(QPainter& p) {
    QPainterPath shield;
    shield.moveTo(12, 3);
    shield.lineTo(19, 6);
    shield.lineTo(19, 11);
    shield.cubicTo(19, 16, 16, 19.5, 12, 21);
    shield.cubicTo(8, 19.5, 5, 16, 5, 11);
    shield.lineTo(5, 6);
    shield.closeSubpath();
    p.drawPath(shield);
    p.drawPolyline(QPolygonF({QPointF(9, 12), QPointF(11.2, 14.2), QPointF(15.5, 9.8)}));
}

void drawLock(QPainter& p) {
    p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
    // From 0 through 180 degrees is the upper half. It ends at y = 9, the middle of its rectangle,
    // and the two short lines carry it down to the body at 10.5.
    p.drawArc(QRectF(8, 4, 8, 10), 0, 180 * 16);
    p.drawLine(QPointF(8, 9), QPointF(8, 10.5));
    p.drawLine(QPointF(16, 9), QPointF(16, 10.5));
    p.drawLine(QPointF(12, 14.5), QPointF(12, 16.5));
}

void drawGlobe(QPainter& p) {
    p.drawEllipse(QPointF(12, 12), 9, 9);
    // Has the same vertical radius as the outer circle, so the two touch at the top and bottom.
    p.drawEllipse(QPointF(12, 12), 4, 9);
    p.drawLine(QPointF(3, 12), QPointF(21, 12));
}

void drawGear(QPainter& p) {
    p.drawEllipse(QPointF(12, 12), 3, 3);
    constexpr int kTeeth = 8;
    QPainterPath outline;
    for (int i = 0; i < kTeeth; ++i) {
        // Mapping a point applies the rotation first and the translation last, so each tooth turns
        // about the origin in steps of 360 / 8 = 45 degrees before it moves to the centre (12,
        // 12).
        QTransform t;
        t.translate(12, 12);
        t.rotate(i * 360.0 / kTeeth);
        outline.addPolygon(t.map(QPolygonF(
            {QPointF(-1.6, -6.5), QPointF(-1.6, -9), QPointF(1.6, -9), QPointF(1.6, -6.5)})));
    }
    p.drawPath(outline);
    // The teeth are open on their inner side, at 6.5 from the centre; this ring of radius 6.5
    // closes them.
    p.drawEllipse(QPointF(12, 12), 6.5, 6.5);
}

void drawDeleteSweep(QPainter& p) {
    p.drawLine(QPointF(2, 6), QPointF(12, 6));
    p.drawLine(QPointF(5, 4), QPointF(9, 4));
    p.drawPolyline(
        QPolygonF({QPointF(3.5, 6), QPointF(4.5, 19), QPointF(9.5, 19), QPointF(10.5, 6)}));
    p.drawLine(QPointF(14, 8), QPointF(21, 8));
    p.drawLine(QPointF(14, 12.5), QPointF(19, 12.5));
    p.drawLine(QPointF(14, 17), QPointF(17, 17));
}

void drawInfo(QPainter& p) {
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawLine(QPointF(12, 11), QPointF(12, 17));
    // With the round pen cap a single point shows as a dot as wide as the stroke.
    p.drawPoint(QPointF(12, 7.5));
}

void drawSystemUpdate(QPainter& p) {
    p.drawRoundedRect(QRectF(6, 2, 12, 20), 2, 2);
    p.drawLine(QPointF(12, 7), QPointF(12, 15));
    p.drawPolyline(QPolygonF({QPointF(9, 12), QPointF(12, 15), QPointF(15, 12)}));
}

void drawTune(QPainter& p) {
    p.drawLine(QPointF(3, 6), QPointF(21, 6));
    p.drawLine(QPointF(3, 12), QPointF(21, 12));
    p.drawLine(QPointF(3, 18), QPointF(21, 18));
    // The knobs are filled, unlike the other glyphs. The lines come first so that the knobs lie
    // over them.
    p.setBrush(p.pen().color());
    p.drawEllipse(QPointF(15, 6), 2, 2);
    p.drawEllipse(QPointF(8, 12), 2, 2);
    p.drawEllipse(QPointF(17, 18), 2, 2);
}

void drawChevron(QPainter& p, bool right) {
    if (right)
        p.drawPolyline(QPolygonF({QPointF(9, 6), QPointF(15, 12), QPointF(9, 18)}));
    else
        p.drawPolyline(QPolygonF({QPointF(15, 6), QPointF(9, 12), QPointF(15, 18)}));
}

void drawClose(QPainter& p) {
    p.drawLine(QPointF(6, 6), QPointF(18, 18));
    p.drawLine(QPointF(18, 6), QPointF(6, 18));
}

void drawCheck(QPainter& p) {
    p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7)}));
}

}  // namespace

void paintSheetGlyph(QPainter& painter, const QRectF& rect, SheetGlyph glyph, const QColor& color) {
    // Callers go on drawing in their own coordinates afterwards, as SheetItem does with its text,
    // so the transform, pen and brush must come back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Before the scale, so that the offset stays in the caller's units. In a 20 x 20 rectangle at
    // (6, 6), grid point (12, 12) lands at 6 + 12 * 20 / 24 = 16 on both axes.
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / kGrid, rect.height() / kGrid);
    QPen pen(color, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    // A brush left by the caller, such as the tint SheetItem sets for its square, would otherwise
    // fill the closed shapes.
    painter.setBrush(Qt::NoBrush);
    // There is no default case: a new enumerator needs its own case here, or nothing is drawn for
    // it.
    switch (glyph) {
        case SheetGlyph::person:
            drawPerson(painter);
            break;
        case SheetGlyph::videoCollection:
            drawVideoCollection(painter);
            break;
        case SheetGlyph::devices:
            drawDevices(painter);
            break;
        case SheetGlyph::bell:
            drawBell(painter);
            break;
        case SheetGlyph::shield:
            drawShield(painter);
            break;
        case SheetGlyph::lock:
            drawLock(painter);
            break;
        case SheetGlyph::globe:
            drawGlobe(painter);
            break;
        case SheetGlyph::gear:
            drawGear(painter);
            break;
        case SheetGlyph::deleteSweep:
            drawDeleteSweep(painter);
            break;
        case SheetGlyph::info:
            drawInfo(painter);
            break;
        case SheetGlyph::systemUpdate:
            drawSystemUpdate(painter);
            break;
        case SheetGlyph::tune:
            drawTune(painter);
            break;
        case SheetGlyph::chevronRight:
            drawChevron(painter, true);
            break;
        case SheetGlyph::chevronLeft:
            drawChevron(painter, false);
            break;
        case SheetGlyph::close:
            drawClose(painter);
            break;
        case SheetGlyph::check:
            drawCheck(painter);
            break;
    }
    painter.restore();
}

}  // namespace app
