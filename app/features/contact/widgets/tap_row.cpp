#include "features/contact/widgets/tap_row.h"

#include <QMouseEvent>
#include <QPainter>

namespace app {

TapRow::TapRow(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
}

void TapRow::setBackground(const QColor& color) {
    background_ = color;
    update();
}

void TapRow::paintEvent(QPaintEvent*) {
    if (background_.alpha() == 0) return;
    QPainter p(this);
    p.fillRect(rect(), background_);
}

void TapRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
    QWidget::mouseReleaseEvent(event);
}

}  // namespace app
