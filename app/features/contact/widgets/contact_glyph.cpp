/*
 * Draws the directory's line icons as vector strokes. The shapes sit in one static paint(), and
 * both routes to the screen go through it: paintEvent() for a glyph used as a widget, and icon()
 * for a QIcon made from a pixmap. Coordinates are fractions of a square, so one set of numbers
 * serves any size. paint() depends on its arguments alone and can draw into a painter that belongs
 * to someone else.
 */
#include "features/contact/widgets/contact_glyph.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace app {

namespace {
constexpr qreal kStrokeFactor = 0.085;
constexpr qreal kIconPixelRatio = 2.0;
}  // namespace

ContactGlyph::ContactGlyph(Kind kind, int size, QColor color, QWidget* parent)
    : QWidget(parent), kind_(kind), color_(std::move(color)) {
    setFixedSize(size, size);
    // Mouse events pass through to the widget below, so a click on the arrow of a header row still
    // taps the row.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ContactGlyph::setKind(Kind kind) {
    kind_ = kind;
    update();
}

void ContactGlyph::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), kind_, color_);
}

QIcon ContactGlyph::icon(Kind kind, int size, const QColor& color) {
    // A 16 px icon gets a 32 by 32 pixmap. The ratio has to be set before the painter opens, so
    // that drawing in 0 to 16 fills the whole pixmap.
    QPixmap pm(QSize(size, size) * kIconPixelRatio);
    pm.setDevicePixelRatio(kIconPixelRatio);
    // A new pixmap holds undefined pixels until it is filled.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(p, QRectF(0, 0, size, size), kind, color);
    return QIcon(pm);
}

void ContactGlyph::paint(QPainter& p, const QRectF& box, Kind kind, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = std::min(box.width(), box.height());
    // Centres the square in a box of another shape: in a 40 by 20 box s is 20 and the square
    // starts 10 from the left edge.
    const QPointF o = box.center() - QPointF(s / 2, s / 2);
    auto at = [&](qreal x, qreal y) { return o + QPointF(x * s, y * s); };
    // The stroke grows with the icon but stays at least 1.2 wide: size 16 gives 1.36, while size
    // 12 would give 1.02 and is raised to 1.2.
    QPen pen(color, std::max<qreal>(1.2, s * kStrokeFactor), Qt::SolidLine, Qt::RoundCap,
             Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (kind) {
        case Kind::people: {
            p.drawEllipse(at(0.36, 0.34), s * 0.14, s * 0.14);
            QPainterPath body;
            body.moveTo(at(0.12, 0.80));
            body.cubicTo(at(0.14, 0.56), at(0.58, 0.56), at(0.60, 0.80));
            p.drawPath(body);
            p.drawEllipse(at(0.66, 0.36), s * 0.11, s * 0.11);
            QPainterPath side;
            side.moveTo(at(0.66, 0.58));
            side.cubicTo(at(0.80, 0.58), at(0.88, 0.66), at(0.90, 0.78));
            p.drawPath(side);
            break;
        }
        case Kind::chatBubble: {
            QPainterPath b;
            b.addRoundedRect(QRectF(at(0.14, 0.18), at(0.86, 0.70)), s * 0.12, s * 0.12);
            p.drawPath(b);
            QPainterPath tail;
            tail.moveTo(at(0.30, 0.70));
            tail.lineTo(at(0.24, 0.86));
            tail.lineTo(at(0.46, 0.70));
            p.drawPath(tail);
            break;
        }
        case Kind::videoCamera: {
            p.drawRoundedRect(QRectF(at(0.10, 0.28), at(0.64, 0.72)), s * 0.08, s * 0.08);
            QPainterPath lens;
            lens.moveTo(at(0.66, 0.44));
            lens.lineTo(at(0.90, 0.30));
            lens.lineTo(at(0.90, 0.70));
            lens.lineTo(at(0.66, 0.56));
            lens.closeSubpath();
            p.drawPath(lens);
            break;
        }
        case Kind::arrowDown: {
            QPainterPath a;
            a.moveTo(at(0.28, 0.40));
            a.lineTo(at(0.50, 0.62));
            a.lineTo(at(0.72, 0.40));
            p.drawPath(a);
            break;
        }
        case Kind::arrowRight: {
            QPainterPath a;
            a.moveTo(at(0.40, 0.28));
            a.lineTo(at(0.62, 0.50));
            a.lineTo(at(0.40, 0.72));
            p.drawPath(a);
            break;
        }
        case Kind::refresh: {
            const QRectF ring(at(0.20, 0.20), at(0.80, 0.80));
            // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. This
            // one runs from 60 to 350 degrees, and the arrowhead below sits at the 60 degree end
            // of the gap.
            p.drawArc(ring, 60 * 16, 290 * 16);
            QPainterPath head;
            head.moveTo(at(0.62, 0.12));
            head.lineTo(at(0.68, 0.26));
            head.lineTo(at(0.54, 0.30));
            p.drawPath(head);
            break;
        }
        case Kind::error: {
            p.drawEllipse(QRectF(at(0.12, 0.12), at(0.88, 0.88)));
            p.drawLine(at(0.50, 0.30), at(0.50, 0.56));
            // With a round cap a single point comes out as a dot as wide as the stroke.
            p.drawPoint(at(0.50, 0.70));
            break;
        }
        case Kind::search: {
            p.drawEllipse(QRectF(at(0.18, 0.18), at(0.64, 0.64)));
            p.drawLine(at(0.60, 0.60), at(0.84, 0.84));
            break;
        }
    }
    p.restore();
}

}  // namespace app
