/*
 * Draws the icons and the spinner of message rows with QPainter. Two glyphs are passed on to the
 * shared GlyphPainter; the others are described in 24-unit grid coordinates, and paint() maps that
 * grid onto the target rectangle. Painter changes are made between save() and restore(), so the
 * caller's pen, brush and transform survive.
 */
#include "features/im/widgets/bubble_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "core/shell/glyph_painter.h"

namespace app {

namespace {

constexpr qreal kGrid = 24.0;
constexpr qreal kStroke = 1.8;
constexpr int kSpinnerSpanDegrees = 270;

// A page with its top right corner cut, then the fold and two text lines as separate open strokes.
QPainterPath filePath() {
    QPainterPath path;
    path.moveTo(6, 2);
    path.lineTo(14, 2);
    path.lineTo(20, 8);
    path.lineTo(20, 22);
    path.lineTo(6, 22);
    path.closeSubpath();
    path.moveTo(14, 2);
    path.lineTo(14, 8);
    path.lineTo(20, 8);
    path.moveTo(9, 13);
    path.lineTo(17, 13);
    path.moveTo(9, 17);
    path.lineTo(15, 17);
    return path;
}

QPainterPath telephonePath() {
    QPainterPath path;
    path.moveTo(6.5, 3);
    path.lineTo(9.5, 3);
    path.lineTo(11, 7.5);
    path.lineTo(9, 9.5);
    path.cubicTo(10.2, 12, 12, 13.8, 14.5, 15);
    path.lineTo(16.5, 13);
    path.lineTo(21, 14.5);
    path.lineTo(21, 17.5);
    path.cubicTo(21, 19.5, 19.5, 21, 17.5, 21);
    path.cubicTo(10, 20.5, 3.5, 14, 3, 6.5);
    path.cubicTo(3, 4.5, 4.5, 3, 6.5, 3);
    path.closeSubpath();
    return path;
}

// Two closed halves whose zigzag edges run 4 units apart vertically. On the steepest parts that is
// 3.2 units between the lines, enough to keep 1.8 wide strokes from touching.
QPainterPath brokenImagePath() {
    QPainterPath path;
    path.moveTo(3, 4);
    path.lineTo(21, 4);
    path.lineTo(21, 11);
    path.lineTo(17, 14);
    path.lineTo(13, 11);
    path.lineTo(9, 14);
    path.lineTo(3, 11);
    path.closeSubpath();
    path.moveTo(3, 15);
    path.lineTo(9, 18);
    path.lineTo(13, 15);
    path.lineTo(17, 18);
    path.lineTo(21, 15);
    path.lineTo(21, 20);
    path.lineTo(3, 20);
    path.closeSubpath();
    return path;
}

QPainterPath logInPath() {
    QPainterPath path;
    path.moveTo(14, 3);
    path.lineTo(19, 3);
    path.lineTo(19, 21);
    path.lineTo(14, 21);
    path.moveTo(3, 12);
    path.lineTo(14, 12);
    path.moveTo(10, 8);
    path.lineTo(14, 12);
    path.lineTo(10, 16);
    return path;
}

}  // namespace

void BubbleGlyphs::paint(QPainter& painter, const QRectF& rect, Glyph glyph, const QColor& color) {
    if (glyph == Glyph::videoCamera) {
        GlyphPainter::paint(painter, rect, GlyphPainter::Glyph::videoCamera, color);
        return;
    }
    if (glyph == Glyph::error) {
        GlyphPainter::paint(painter, rect, GlyphPainter::Glyph::error, color, true);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    // The pen is scaled with the shape: in a 48 x 48 rectangle the factor is 2 and the stroke
    // becomes 3.6 wide. A rectangle that is not square stretches the icon.
    painter.scale(rect.width() / kGrid, rect.height() / kGrid);
    QPen pen(color, kStroke);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    switch (glyph) {
        case Glyph::file:
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(filePath());
            break;
        case Glyph::telephone:
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(telephonePath());
            break;
        case Glyph::play: {
            QPolygonF triangle;
            // The corners average to about (11.7, 12), so the triangle looks centred although its
            // box lies to the right.
            triangle << QPointF(8, 5) << QPointF(19, 12) << QPointF(8, 19);
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawPolygon(triangle);
            break;
        }
        case Glyph::brokenImage:
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(brokenImagePath());
            break;
        case Glyph::logIn:
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(logInPath());
            break;
        // Both have returned above; they are listed so that the switch names every glyph.
        case Glyph::videoCamera:
        case Glyph::error:
            break;
    }
    painter.restore();
}

void BubbleGlyphs::paintSpinner(QPainter& painter, const QRectF& rect, const QColor& color,
                                qreal phase) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // One eighth of the width, but at least 1.5: 16 gives 2, while 8 would give 1 and is raised to
    // 1.5.
    const qreal width = qMax<qreal>(1.5, rect.width() / 8.0);
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A stroke is centred on its line, so the arc is moved in by half the pen width to stay inside
    // |rect|.
    const QRectF arc = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    // Qt counts sixteenths of a degree, counter-clockwise from three o'clock. Phase 0 gives 1440,
    // the top; phase 0.25 gives 0, so the arc turns clockwise. The negative span also runs
    // clockwise and leaves a quarter open.
    const int start = static_cast<int>((90.0 - phase * 360.0) * 16);
    painter.drawArc(arc, start, -kSpinnerSpanDegrees * 16);
    painter.restore();
}

}  // namespace app
