/*
 * Decides which key presses count as a tap or a menu request, and supplies the focus frame as
 * painting or as a style sheet rule. For screens with plain Qt buttons, an event filter turns an
 * Enter that reaches the screen into a click on the focused button.
 */
#include "shared/widgets/keyboard_tap.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

namespace app {

namespace {

// Sees the Enter that a focused button of the screen passed on, as Qt's buttons do with keys they
// do not take, and presses that button.
class EnterPresser : public QObject {
public:
    explicit EnterPresser(QWidget* screen) : QObject(screen), screen_(screen) {
        screen->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != screen_ || event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Space is left to the button's own handling.
        if (key->key() == Qt::Key_Space || !KeyboardTap::isTapKey(*key)) return false;
        auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        if (!button || !button->isEnabled() || !screen_->isAncestorOf(button)) return false;
        // Holding Enter clicks once; the repeats are swallowed.
        if (!key->isAutoRepeat()) button->click();
        return true;
    }

private:
    QWidget* screen_;
};

}  // namespace

bool KeyboardTap::isTapKey(const QKeyEvent& event) {
    // Shift and the keypad flag do not matter here, so Shift+Enter is a tap.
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

// The filter is the screen's child and is deleted with it.
void KeyboardTap::enterPressesButtons(QWidget* screen) { new EnterPresser(screen); }

QString KeyboardTap::focusFrameSheet(const QString& selector, QColor color) {
    // By default the rule ends in "border:2px solid #2f6bff;", as name() leaves out alpha.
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
    // The pen is centred on its path: an inset of 2 + 1 = 3 makes the stroke cover 2 to 4 px from
    // the edge.
    const qreal inset = kFrameInset + kFrameWidth / 2;
    painter.drawRoundedRect(area.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

}  // namespace app
