/*
 * Draws an arc that a timer turns while the widget is shown; showEvent() starts the timer and
 * hideEvent() stops it, so a hidden spinner asks for no repaints.
 */
#include "core/update/widgets/update_spinner.h"

#include <QPainter>

namespace app {

UpdateSpinner::UpdateSpinner(QColor color, QWidget* parent) : QWidget(parent), color_(color) {
    setFixedSize(kSize, kSize);
    frames_.setInterval(kFrameMs);
    connect(&frames_, &QTimer::timeout, this, [this] {
        // 60 frames of 6 degrees make one turn, about 960 ms.
        angle_ = (angle_ + kDegreesPerFrame) % 360;
        update();
    });
}

void UpdateSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color_, kLineWidth);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Half of the 2 pixel pen falls outside its path, so an inset of 1 keeps the stroke inside the
    // widget.
    const qreal inset = kLineWidth / 2;
    const QRectF arc = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // QPainter counts sixteenths of a degree, counter-clockwise; the arc turns clockwise.
    p.drawArc(arc, -angle_ * 16, kArcDegrees * 16);
}

void UpdateSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    frames_.start();
}

void UpdateSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    frames_.stop();
}

}  // namespace app
