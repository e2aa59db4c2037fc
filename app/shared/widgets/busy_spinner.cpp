/*
 * Draws an open arc whose start moves on with a timer. The timer runs from showEvent() to
 * hideEvent(), so a hidden spinner asks for no repaints, and angle_ survives hiding, so the arc
 * goes on from where it stopped.
 */
#include "shared/widgets/busy_spinner.h"

#include <QPainter>
#include <QPen>

namespace app {

BusySpinner::BusySpinner(int size, QColor color, int stepMs, int stepDegrees, QWidget* parent)
    : QWidget(parent), color_(std::move(color)) {
    setFixedSize(size, size);
    // Clicks go to whatever lies beneath the spinner.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    steps_.setInterval(stepMs);
    connect(&steps_, &QTimer::timeout, this, [this, stepDegrees] {
        // Kept within one turn: with steps of 30, 330 is followed by 0.
        angle_ = (angle_ + stepDegrees) % 360;
        update();
    });
}

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color_, kLineWidth);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // A stroke is centred on its path, so without this 1-pixel inset half of the 2-pixel line
    // would be cut off at the widget's edge.
    const qreal inset = kLineWidth / 2;
    const QRectF arc = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // QPainter counts sixteenths of a degree, counter-clockwise; the arc turns clockwise.
    p.drawArc(arc, -angle_ * 16, kArcDegrees * 16);
}

void BusySpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    steps_.start();
}

void BusySpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    steps_.stop();
}

}  // namespace app
