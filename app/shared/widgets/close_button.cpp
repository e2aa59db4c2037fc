/*
 * Draws a cross in a 32-pixel box, with a filled disc behind it while the button is hovered,
 * pressed or focused. Hover is tracked in hovering_ by the enter and leave events; the other two
 * states are asked of the base class at paint time.
 */
#include "shared/widgets/close_button.h"

#include <QPainter>

namespace app {

namespace {

// The cross fills about three fifths of its icon box, as icon fonts draw it.
constexpr qreal kGlyphFraction = 0.58;
constexpr qreal kStrokeWidth = 1.6;

}  // namespace

CloseButton::CloseButton(qreal iconSize, QWidget* parent)
    : QAbstractButton(parent), iconSize_(iconSize) {
    setFixedSize(kBoxSize, kBoxSize);
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab but not by clicking. Focus counts as active in paintEvent(), so a button
    // focused by a click would stay highlighted after the pointer left.
    setFocusPolicy(Qt::TabFocus);
}

void CloseButton::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void CloseButton::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

void CloseButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool active = hovering_ || isDown() || hasFocus();
    if (active) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::color(AppTheme::kPressedFill));
        p.drawEllipse(QRectF(rect()));
    }
    // An icon size of 20 gives a cross 11.6 pixels wide.
    const qreal g = iconSize_ * kGlyphFraction;
    QRectF box(0, 0, g, g);
    // Centred with QRectF, whose centre is 16 here; the integer QRect would give 15 and shift the
    // cross.
    box.moveCenter(QRectF(rect()).center());
    QPen pen(AppTheme::color(active ? kHoverIconColor : kIconColor), kStrokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawLine(box.topLeft(), box.bottomRight());
    p.drawLine(box.topRight(), box.bottomLeft());
}

}  // namespace app
