/*
 * Paints a fixed-size icon from vector strokes in one colour, the only state it keeps.
 */
#include "core/update/widgets/update_icon.h"

#include <QPainter>
#include <QPainterPath>

namespace app {

namespace {
// Drawn on a 24 x 24 grid.
constexpr qreal kGrid = 24;
constexpr qreal kStroke = 1.8;
}  // namespace

UpdateIcon::UpdateIcon(QColor color, QWidget* parent) : QWidget(parent), color_(color) {
    setFixedSize(kSize, kSize);
}

void UpdateIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the grid onto the widget, so the coordinates below stay in grid units; at the fixed
    // size of 24 pixels the factor is 24 / 24 = 1.
    p.scale(width() / kGrid, height() / kGrid);
    QPen pen(color_, kStroke);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.drawRoundedRect(QRectF(6, 2, 12, 20), 2, 2);
    p.drawLine(QPointF(9, 5.5), QPointF(15, 5.5));
    p.drawLine(QPointF(9, 18.5), QPointF(15, 18.5));
    QPainterPath arrow;
    arrow.moveTo(12, 8.5);
    arrow.lineTo(12, 15);
    arrow.moveTo(9.5, 12.5);
    arrow.lineTo(12, 15);
    arrow.lineTo(14.5, 12.5);
    p.drawPath(arrow);
}

}  // namespace app
