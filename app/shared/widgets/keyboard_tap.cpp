#include "shared/widgets/keyboard_tap.h"

#include <QKeyEvent>
#include <QPainter>

namespace app {

bool KeyboardTap::isTapKey(const QKeyEvent& event) {
    if (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter ||
           event.key() == Qt::Key_Space;
}

bool KeyboardTap::isMenuKey(const QKeyEvent& event) {
    if (event.key() == Qt::Key_Menu) return true;
    return event.key() == Qt::Key_F10 &&
           (event.modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

QString KeyboardTap::focusFrameSheet(const QString& selector, QColor color) {
    return QStringLiteral("%1:focus{border:%2px solid %3;}")
        .arg(selector)
        .arg(int(kFrameWidth))
        .arg(color.name());
}

void KeyboardTap::paintFrame(QPainter& painter, const QRectF& area, qreal radius, QColor color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, kFrameWidth));
    painter.setBrush(Qt::NoBrush);
    const qreal inset = kFrameInset + kFrameWidth / 2;
    painter.drawRoundedRect(area.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

}  // namespace app
