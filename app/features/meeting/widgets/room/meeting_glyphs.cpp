/*
 * Draws the meeting icons as vector shapes that scale with the target rectangle. Glyphs shared
 * with calls are handed to paintCallGlyph; the rest are drawn here from coordinates given as
 * fractions of an inset box. The painter's state is saved before the local drawing and restored
 * after it, so the caller's pen and brush survive.
 */
#include "features/meeting/widgets/room/meeting_glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include "features/call/widgets/call_glyphs.h"

namespace app {

namespace {

// Draws a diagonal from top left to bottom right, ending 12 % short of the box at both ends.
void strike(QPainter& p, const QRectF& r) {
    p.drawLine(QPointF(r.left() + r.width() * 0.12, r.top() + r.height() * 0.12),
               QPointF(r.right() - r.width() * 0.12, r.bottom() - r.height() * 0.12));
}

}  // namespace

void paintMeetingGlyph(QPainter& p, const QRectF& rect, MeetingGlyph glyph, const QColor& color) {
    // These cases return before the painter is touched, so the second switch sees only glyphs
    // drawn locally.
    switch (glyph) {
        case MeetingGlyph::mic:
            return paintCallGlyph(p, rect, CallGlyph::mic, color);
        case MeetingGlyph::micOff:
            return paintCallGlyph(p, rect, CallGlyph::micOff, color);
        case MeetingGlyph::camera:
            return paintCallGlyph(p, rect, CallGlyph::camera, color);
        case MeetingGlyph::cameraOff:
            return paintCallGlyph(p, rect, CallGlyph::cameraOff, color);
        case MeetingGlyph::hangUp:
            return paintCallGlyph(p, rect, CallGlyph::hangUp, color);
        default:
            break;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = rect.width();
    // The stroke grows with the icon: 22 wide gives 2 pixels, while anything under 16.5 wide stays
    // at 1.5 so that small icons remain legible.
    QPen pen(color, qMax<qreal>(1.5, w / 11.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A tenth of the width is kept free on each side, leaving room for strokes that run along the
    // edge. A 20 pixel square at the origin gives a box from 2 to 18. The vertical inset uses the
    // width too, which is why a square is expected.
    const QRectF r = rect.adjusted(w * 0.1, w * 0.1, -w * 0.1, -w * 0.1);
    // Maps fractions to points in the inset box, with (0.5, 0.5) at its centre. Values are not
    // clamped, so shapes may reach outside it.
    auto at = [&r](qreal x, qreal y) {
        return QPointF(r.left() + r.width() * x, r.top() + r.height() * y);
    };
    switch (glyph) {
        case MeetingGlyph::hand:
        case MeetingGlyph::handFilled: {
            QPainterPath path;
            path.addRoundedRect(QRectF(at(0.2, 0.35), at(0.8, 0.95)), w * 0.12, w * 0.12);
            for (qreal x : {0.25, 0.42, 0.58, 0.75})
                path.addRoundedRect(QRectF(at(x - 0.06, 0.05), at(x + 0.06, 0.5)), w * 0.06,
                                    w * 0.06);
            // Only the filled variant sets a brush; the other keeps the empty one set above.
            if (glyph == MeetingGlyph::handFilled) p.setBrush(color);
            p.drawPath(path.simplified());
            break;
        }
        case MeetingGlyph::logout:
            // The frame is an open polyline, leaving its right side free for the arrow.
            p.drawPolyline(QPolygonF({at(0.45, 0.1), at(0.1, 0.1), at(0.1, 0.9), at(0.45, 0.9)}));
            p.drawLine(at(0.35, 0.5), at(0.95, 0.5));
            p.drawPolyline(QPolygonF({at(0.75, 0.3), at(0.95, 0.5), at(0.75, 0.7)}));
            break;
        case MeetingGlyph::share:
            p.drawRoundedRect(QRectF(at(0.05, 0.15), at(0.95, 0.75)), 2, 2);
            p.drawLine(at(0.5, 0.62), at(0.5, 0.3));
            p.drawPolyline(QPolygonF({at(0.35, 0.43), at(0.5, 0.28), at(0.65, 0.43)}));
            p.drawLine(at(0.3, 0.92), at(0.7, 0.92));
            break;
        case MeetingGlyph::whiteboard:
            p.drawRect(QRectF(at(0.05, 0.1), at(0.95, 0.72)));
            p.drawLine(at(0.5, 0.72), at(0.3, 0.95));
            p.drawLine(at(0.5, 0.72), at(0.7, 0.95));
            p.drawPolyline(QPolygonF({at(0.2, 0.55), at(0.4, 0.35), at(0.55, 0.48), at(0.8, 0.25)}));
            break;
        case MeetingGlyph::recordDot:
            // This glyph is a solid disc; the brush is undone by the restore at the end.
            p.setBrush(color);
            p.drawEllipse(QRectF(at(0.2, 0.2), at(0.8, 0.8)));
            break;
        case MeetingGlyph::signin:
            p.drawRoundedRect(QRectF(at(0.1, 0.05), at(0.9, 0.95)), 2, 2);
            p.drawPolyline(QPolygonF({at(0.28, 0.52), at(0.45, 0.7), at(0.74, 0.34)}));
            break;
        case MeetingGlyph::list:
            for (qreal y : {0.2, 0.5, 0.8}) {
                // The round pen cap turns a single point into a dot as wide as the stroke.
                p.drawPoint(at(0.1, y));
                p.drawLine(at(0.3, y), at(0.92, y));
            }
            break;
        case MeetingGlyph::power:
            p.drawArc(QRectF(at(0.1, 0.15), at(0.9, 0.95)), 120 * 16, -240 * 16);
            p.drawLine(at(0.5, 0.05), at(0.5, 0.5));
            break;
        case MeetingGlyph::grid:
            // The cells span 0.05 to 0.43 and 0.55 to 0.93 in both directions, leaving a gap of
            // 0.12 between them.
            for (qreal x : {0.05, 0.55})
                for (qreal y : {0.05, 0.55}) p.drawRect(QRectF(at(x, y), at(x + 0.38, y + 0.38)));
            break;
        case MeetingGlyph::addPerson:
            p.drawEllipse(QRectF(at(0.15, 0.05), at(0.55, 0.45)));
            // Qt counts arc angles in sixteenths of a degree, so this is the upper half of the
            // ellipse, starting at the right. The ellipse reaches down to 1.25, but the drawn half
            // ends at its middle, 0.9, and stays inside the box.
            p.drawArc(QRectF(at(0.0, 0.55), at(0.7, 1.25)), 0, 180 * 16);
            p.drawLine(at(0.82, 0.3), at(0.82, 0.7));
            p.drawLine(at(0.62, 0.5), at(1.0, 0.5));
            break;
        case MeetingGlyph::timer:
            p.drawEllipse(QRectF(at(0.1, 0.15), at(0.9, 0.95)));
            // Both hands start at (0.5, 0.55), the centre of a circle that spans 0.15 to 0.95
            // vertically.
            p.drawLine(at(0.5, 0.55), at(0.5, 0.32));
            p.drawLine(at(0.5, 0.55), at(0.66, 0.66));
            p.drawLine(at(0.38, 0.02), at(0.62, 0.02));
            break;
        case MeetingGlyph::people:
            p.drawEllipse(QRectF(at(0.1, 0.1), at(0.45, 0.45)));
            p.drawArc(QRectF(at(-0.05, 0.58), at(0.6, 1.2)), 0, 180 * 16);
            p.drawEllipse(QRectF(at(0.55, 0.15), at(0.85, 0.45)));
            p.drawArc(QRectF(at(0.45, 0.6), at(1.0, 1.15)), 0, 180 * 16);
            break;
        case MeetingGlyph::edit:
            p.drawLine(at(0.15, 0.85), at(0.8, 0.2));
            p.drawLine(at(0.1, 0.92), at(0.3, 0.9));
            break;
        case MeetingGlyph::errorOutline:
            p.drawEllipse(QRectF(at(0.05, 0.05), at(0.95, 0.95)));
            p.drawLine(at(0.5, 0.25), at(0.5, 0.58));
            p.drawPoint(at(0.5, 0.75));
            break;
        // An enumerator without a case of its own gets a plain diagonal instead of an empty icon.
        default:
            strike(p, r);
            break;
    }
    // Cases in the second switch must leave by break; a return would skip this and leave the
    // caller with a changed pen and brush.
    p.restore();
}

}  // namespace app
