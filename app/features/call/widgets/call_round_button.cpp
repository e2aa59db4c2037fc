/*
 * Draws a circular button and reports clicks from the mouse or the keyboard. A mouse click needs
 * both the press and the release inside the circle, with pressed_ carrying the first half and
 * darkening the fill meanwhile; a key press emits clicked() directly.
 */
#include "features/call/widgets/call_round_button.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace app {

CallRoundButton::CallRoundButton(CallGlyph glyph, QColor background, QColor glyphColor,
                                 int diameter, QWidget* parent)
    : QWidget(parent), glyph_(glyph), background_(background), glyphColor_(glyphColor) {
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void CallRoundButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pressed_ ? background_.darker(115) : background_);
    p.drawEllipse(rect());
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 150), 2));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    // At a diameter of 68 the glyph is 28.56 wide and starts 19.72 from each edge.
    const qreal g = width() * kGlyphFactor;
    paintCallGlyph(p, QRectF((width() - g) / 2, (height() - g) / 2, g, g), glyph_, glyphColor_);
}

bool CallRoundButton::insideCircle(QPointF point) const {
    // Compares squared lengths, which needs no root. The square's corners fall outside: at a
    // diameter of 56 a corner gives 784 + 784 against 784.
    const QPointF d = point - QRectF(rect()).center();
    const qreal r = width() / 2.0;
    return d.x() * d.x() + d.y() * d.y() <= r * r;
}

void CallRoundButton::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton && insideCircle(event->position());
    update();
}

void CallRoundButton::mouseReleaseEvent(QMouseEvent* event) {
    // Read before pressed_ is cleared.
    const bool click = pressed_ && insideCircle(event->position());
    pressed_ = false;
    update();
    // Emitted last, as the receiver may hide this button and schedule its deletion.
    if (click) emit clicked();
}

void CallRoundButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace app
