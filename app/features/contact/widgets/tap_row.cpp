/*
 * Turns a left click or a tap key into one tapped() signal and paints the background, with the
 * focus frame on top.
 */
#include "features/contact/widgets/tap_row.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "shared/widgets/keyboard_tap.h"

namespace app {

TapRow::TapRow(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void TapRow::setBackground(const QColor& color) {
    background_ = color;
    update();
}

void TapRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (background_.alpha() != 0) p.fillRect(rect(), background_);
    if (hasFocus()) KeyboardTap::paintFrame(p, rect(), kFocusRadius);
}

void TapRow::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the row cancels the click. The base handler still runs after the signal,
    // so a listener that deletes the row must be connected queued.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
    QWidget::mouseReleaseEvent(event);
}

void TapRow::keyPressEvent(QKeyEvent* event) {
    // A key held down taps once; its repeats go to the base class.
    if (KeyboardTap::isTapKey(*event) && !event->isAutoRepeat()) {
        emit tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace app
