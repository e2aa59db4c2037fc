/*
 * Paints the sign-in button and turns its progress ring. setBusy() is the switch: it disables the
 * button and runs a timer whose ticks advance the angle and request a repaint, and paintEvent()
 * then draws the ring in place of the label. Enter is turned into an ordinary click, so keyboard
 * and mouse end in the same signal.
 */
#include "features/auth/pages/sign_in_button.h"

#include <QKeyEvent>
#include <QPainter>

#include "core/theme/app_theme.h"
#include "shared/widgets/keyboard_tap.h"

namespace app {

namespace {
constexpr int kRingSpanDegrees = 270;
constexpr int kFullTurn = 360;
}  // namespace

SignInButton::SignInButton(QString text, QWidget* parent) : QAbstractButton(parent) {
    setText(std::move(text));
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    setFont(AppTheme::font(AppTheme::kButtonTextSize, QFont::DemiBold));
    spin_.setInterval(kSpinIntervalMs);
    connect(&spin_, &QTimer::timeout, this, [this] {
        // Wraps at a full turn: 8 degrees every 16 ms makes 45 ticks, about 0.7 seconds a turn.
        angle_ = (angle_ + kSpinStepDegrees) % kFullTurn;
        update();
    });
}

void SignInButton::setBusy(bool busy) {
    // Repeating the current state must change nothing, since starting a running QTimer again would
    // restart its interval.
    if (busy_ == busy) return;
    busy_ = busy;
    setEnabled(!busy);
    if (busy) {
        spin_.start();
    } else {
        spin_.stop();
    }
    update();
}

void SignInButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor background = AppTheme::color(AppTheme::kPrimary);
    if (isDown())
        background = AppTheme::color(AppTheme::kPrimaryPressed);
    else if (underMouse() && isEnabled())
        background = AppTheme::color(AppTheme::kPrimaryHover);
    // The busy button keeps its colour: it only waits.
    if (!isEnabled() && !busy_) background = AppTheme::color(AppTheme::kPrimaryDisabled);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(rect(), AppTheme::kButtonRadius, AppTheme::kButtonRadius);

    if (busy_) {
        const QRectF ring((width() - kRingSize) / 2.0, (height() - kRingSize) / 2.0, kRingSize,
                          kRingSize);
        painter.setPen(QPen(Qt::white, kRingWidth, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // drawArc counts in sixteenths of a degree, anticlockwise from three o'clock. The negated
        // angle therefore turns the ring clockwise: at 8 degrees the arc starts at -128 and spans
        // 4320, leaving a quarter open.
        painter.drawArc(ring, -angle_ * 16, kRingSpanDegrees * 16);
        // Leaves before the label and the focus frame, so neither is drawn over the ring.
        return;
    }
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus())
        KeyboardTap::paintFrame(painter, rect(), AppTheme::kButtonRadius,
                                QColor::fromRgba(KeyboardTap::kLightFrameColor));
}

void SignInButton::keyPressEvent(QKeyEvent* event) {
    // Space is the button's own; Enter on the focused button signs in too, as in the password
    // field.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        KeyboardTap::isTapKey(*event) && !event->isAutoRepeat()) {
        // Auto-repeats are kept out above, so holding Enter down does not call this again and
        // again.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

}  // namespace app
