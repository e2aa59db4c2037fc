/*
 * Paints three dots whose brightness follows a phase set from outside: setValue stores the phase
 * and schedules a repaint, and paintEvent turns it into one opacity per dot.
 */
#include "features/call/widgets/call_typing_dots.h"

#include <QPainter>

#include "features/call/pages/call_page_rules.h"

namespace app {

CallTypingDots::CallTypingDots(QWidget* parent) : QWidget(parent) {
    setFixedSize(int(3 * (kDot + 2 * kDotMargin)) + 1, int(kDot) + 1);
}

void CallTypingDots::setValue(qreal value) {
    value_ = value;
    update();
}

void CallTypingDots::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        QColor white(Qt::white);
        white.setAlphaF(float(callDotOpacity(value_, i)));
        p.setBrush(white);
        // Each slot is 8 wide (5 plus two margins of 1.5), so the dots start at x = 1.5, 9.5 and
        // 17.5.
        p.drawEllipse(QRectF(kDotMargin + i * (kDot + 2 * kDotMargin), 0, kDot, kDot));
    }
}

}  // namespace app
