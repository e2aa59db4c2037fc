/*
 * Paints a partial ring that a timer turns step by step. The timer runs between the show and hide
 * events, so a hidden spinner causes no repaints.
 */
#include "features/im/pages/create_conversation_spinner.h"

#include <QPainter>

namespace app {

CreateConversationSpinner::CreateConversationSpinner(int size, QColor color, QWidget* parent)
    : QWidget(parent), color_(std::move(color)) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(kStepMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees make one turn, 600 ms at 50 ms a step; the remainder keeps
        // the angle below 360.
        angle_ = (angle_ + kStepDegrees) % 360;
        update();
    });
}

void CreateConversationSpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal pen = width() / 8.0;
    p.setPen(QPen(color_, pen, Qt::SolidLine, Qt::RoundCap));
    // The inset leaves room for half the stroke: at size 16 the pen is 2 and the stroke ends 1
    // pixel inside the edge.
    const QRectF r = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    // Qt's angles are in sixteenths of a degree.
    p.drawArc(r, -angle_ * 16, kArcDegrees * 16);
}

void CreateConversationSpinner::showEvent(QShowEvent*) { timer_.start(); }

void CreateConversationSpinner::hideEvent(QHideEvent*) { timer_.stop(); }

}  // namespace app
