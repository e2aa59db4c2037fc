/*
 * Draws small icons from lines, arcs and filled shapes whose coordinates are fixed on one design
 * grid. paint() maps that grid onto the target rectangle, sets a round-ended pen and no fill, then
 * draws the chosen kind; kinds with solid parts switch the brush on themselves. icon() runs the
 * same drawing into a transparent pixmap and wraps it in a QIcon.
 */
#include "features/meeting/widgets/meeting_list/meeting_tab_glyph.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace app {

namespace {

constexpr qreal kGrid = 24.0;
constexpr qreal kStroke = 1.8;
constexpr int kIconScale = 2;  // sharp on high-density screens

void videoCamera(QPainter& p) {
    p.drawRoundedRect(QRectF(2.5, 6.5, 13, 11), 2, 2);
    QPainterPath lens;
    lens.moveTo(15.5, 10.5);
    lens.lineTo(21.5, 7);
    lens.lineTo(21.5, 17);
    lens.lineTo(15.5, 13.5);
    p.drawPath(lens);
}

// All sizes follow from the head radius. With cx 9, top 4 and r 3, the head is centred at y 7 and
// the shoulder curve runs from x 3 to x 15 with its ends at y 19.6.
void person(QPainter& p, qreal cx, qreal top, qreal r) {
    p.drawEllipse(QPointF(cx, top + r), r, r);
    QPainterPath body;
    body.moveTo(cx - 2 * r, top + 5.2 * r);
    body.cubicTo(cx - 2 * r, top + 2.6 * r, cx + 2 * r, top + 2.6 * r, cx + 2 * r, top + 5.2 * r);
    p.drawPath(body);
}

}  // namespace

void MeetingTabGlyph::paint(QPainter& p, const QRectF& rect, Kind kind, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(rect.topLeft());
    // The scale also applies to the pen: in a 48 x 48 rectangle the factor is 2 and the 1.8 stroke
    // becomes 3.6 wide. A rectangle that is not square stretches the drawing.
    p.scale(rect.width() / kGrid, rect.height() / kGrid);
    QPen pen(color, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (kind) {
    case Kind::flash: {
        QPainterPath bolt;
        bolt.moveTo(13.5, 2);
        bolt.lineTo(5, 13.5);
        bolt.lineTo(11.5, 13.5);
        bolt.lineTo(10.5, 22);
        bolt.lineTo(19, 10.5);
        bolt.lineTo(12.5, 10.5);
        bolt.closeSubpath();
        p.setBrush(color);
        p.drawPath(bolt);
        break;
    }
    case Kind::videoCamera:
        videoCamera(p);
        break;
    case Kind::event:
        p.drawRoundedRect(QRectF(3.5, 5, 17, 15.5), 2, 2);
        p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        p.drawLine(QPointF(8, 3), QPointF(8, 6.5));
        p.drawLine(QPointF(16, 3), QPointF(16, 6.5));
        p.setBrush(color);
        p.drawRect(QRectF(13.5, 13.5, 3, 3));
        break;
    case Kind::plus:
        p.drawLine(QPointF(12, 4.5), QPointF(12, 19.5));
        p.drawLine(QPointF(4.5, 12), QPointF(19.5, 12));
        break;
    case Kind::lock:
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock, so
        // this is the upper half. It ends at y 9.5, where the two short lines carry it down to the
        // body at 10.5.
        p.drawArc(QRectF(8, 4, 8, 11), 0, 180 * 16);
        p.drawLine(QPointF(8, 9.5), QPointF(8, 10.5));
        p.drawLine(QPointF(16, 9.5), QPointF(16, 10.5));
        break;
    case Kind::dot:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QPointF(12, 12), 6, 6);
        break;
    case Kind::clock:
        p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        p.drawLine(QPointF(12, 7), QPointF(12, 12));
        p.drawLine(QPointF(12, 12), QPointF(15.5, 14));
        break;
    case Kind::people:
        person(p, 9, 4, 3);
        // Starting at six o'clock and turning 180 degrees counter-clockwise gives the right half
        // only, like a second head partly hidden by the first.
        p.drawArc(QRectF(14, 4.5, 5.5, 5.5), -90 * 16, 180 * 16);
        p.drawLine(QPointF(17.5, 13.5), QPointF(21, 19.5));
        break;
    case Kind::monitor:
        p.drawRoundedRect(QRectF(2.5, 4, 19, 13), 1.5, 1.5);
        p.drawLine(QPointF(12, 17), QPointF(12, 20.5));
        p.drawLine(QPointF(8, 20.5), QPointF(16, 20.5));
        break;
    case Kind::personAdd:
        person(p, 9, 4, 3.2);
        p.drawLine(QPointF(19, 8), QPointF(19, 14));
        p.drawLine(QPointF(16, 11), QPointF(22, 11));
        break;
    case Kind::videoCollection:
        p.drawRoundedRect(QRectF(6.5, 3, 15, 13.5), 2, 2);
        p.drawPolyline(QList<QPointF>{{2.5, 7}, {2.5, 20.5}, {17, 20.5}});
        {
            QPainterPath play;
            play.moveTo(12, 6.5);
            play.lineTo(17, 9.75);
            play.lineTo(12, 13);
            play.closeSubpath();
            p.setBrush(color);
            p.drawPath(play);
        }
        break;
    case Kind::refresh: {
        // The arc runs from 30 to 330 degrees and leaves a 60 degree gap on the right; the arrow
        // head sits at its upper end.
        p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 300 * 16);
        QPainterPath head;
        head.moveTo(19.5, 3.5);
        head.lineTo(19.5, 8.5);
        head.lineTo(14.5, 8.5);
        p.drawPath(head);
        break;
    }
    case Kind::qrCode:
        for (QPointF corner : {QPointF(3, 3), QPointF(14, 3), QPointF(3, 14)})
            p.drawRect(QRectF(corner, QSizeF(7, 7)));
        p.setBrush(color);
        p.drawRect(QRectF(14, 14, 3, 3));
        p.drawRect(QRectF(18, 18, 3, 3));
        break;
    case Kind::signIn:
        p.drawPolyline(QList<QPointF>{{13, 3.5}, {20.5, 3.5}, {20.5, 20.5}, {13, 20.5}});
        p.drawLine(QPointF(3, 12), QPointF(15, 12));
        p.drawPolyline(QList<QPointF>{{11, 8}, {15, 12}, {11, 16}});
        break;
    case Kind::close:
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case Kind::error:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7), QPointF(12, 13));
        p.setBrush(color);
        // Without the pen the dot keeps its radius of 1.2; the stroke would add 0.9 around it.
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 16.5), 1.2, 1.2);
        break;
    }
    p.restore();
}

QIcon MeetingTabGlyph::icon(Kind kind, int size, const QColor& color) {
    QPixmap pixmap(size * kIconScale, size * kIconScale);
    pixmap.fill(Qt::transparent);
    {
        // The painter works in raw pixels, so the device pixel ratio is set only after it has
        // ended. For size 20 the pixmap is 40 x 40 and is then shown as 20 x 20; setting the ratio
        // first would make the drawing twice too large.
        QPainter p(&pixmap);
        paint(p, QRectF(0, 0, pixmap.width(), pixmap.height()), kind, color);
    }
    pixmap.setDevicePixelRatio(kIconScale);
    return QIcon(pixmap);
}

}  // namespace app
