/*
 * Paints a round button whose icon and opacity are set from outside. It runs no animation of its
 * own: each change of either value just asks for a repaint.
 */
#include "shared/widgets/video_player_page_button.h"

#include <QPainter>
#include <QPainterPath>

namespace app {

VideoPlayButton::VideoPlayButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(kDiameter, kDiameter);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("videoPlayButton"));
}

void VideoPlayButton::setReplay(bool replay) {
    // Callers may set this on every state update, so an unchanged value costs no repaint.
    if (replay_ == replay) return;
    replay_ = replay;
    update();
}

void VideoPlayButton::setOpacity(qreal opacity) {
    opacity_ = std::clamp(opacity, 0.0, 1.0);
    // At zero the button is hidden, not just transparent, so it stops taking clicks and they reach
    // what lies beneath.
    setVisible(opacity_ > 0);
    update();
}

void VideoPlayButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kDiscColor));
    p.drawEllipse(QRectF(rect()));
    const QPointF c = QRectF(rect()).center();
    const qreal s = kIconSize;
    if (replay_) {
        // An open circle with an arrow head at its start.
        const QRectF ring(c.x() - s * 0.3, c.y() - s * 0.3, s * 0.6, s * 0.6);
        p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Starts at 100 degrees, just left of the top, and runs 290 counter-clockwise, leaving a
        // gap of 70 at the upper right.
        p.drawArc(ring, 100 * 16, 290 * 16);
        QPainterPath head;
        // The arrow head points right, into that gap.
        const QPointF tip(ring.center().x() - s * 0.05, ring.top());
        head.moveTo(tip + QPointF(s * 0.14, 0));
        head.lineTo(tip + QPointF(-s * 0.02, -s * 0.12));
        head.lineTo(tip + QPointF(-s * 0.02, s * 0.12));
        head.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(head);
    } else {
        QPainterPath triangle;
        triangle.moveTo(c + QPointF(-s * 0.22, -s * 0.3));
        triangle.lineTo(c + QPointF(s * 0.32, 0));
        triangle.lineTo(c + QPointF(-s * 0.22, s * 0.3));
        triangle.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(triangle);
    }
}

}  // namespace app
