/*
 * Draws a tick option by hand: a box, its text and, with keyboard focus, a frame around that text.
 * Checked state and clicks come from QAbstractButton, while the code here supplies the look and
 * the preferred size. Measuring and painting use the same box size, gap and font, so they have to
 * change together or the text is cut off.
 */
#include "features/auth/pages/remember_check.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "core/theme/app_theme.h"
#include "shared/widgets/keyboard_tap.h"

namespace app {

namespace {
constexpr qreal kOutlineWidth = 1.5;
constexpr qreal kTickWidth = 2.0;
constexpr int kHeight = 22;
// Room beside the text for the focus frame, clear of the box and of the text's first and last
// letters.
constexpr qreal kFrameRoom = KeyboardTap::kFrameInset + KeyboardTap::kFrameWidth + 1;
}  // namespace

RememberCheck::RememberCheck(QString text, QWidget* parent) : QAbstractButton(parent) {
    setText(std::move(text));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFont(AppTheme::font(kTextSize));
}

// The frame room is added once, for the right side, because on the left the frame reaches into
// kGap. A text 70 pixels wide gives 16 + 6 + 70 = 92 plus that room.
QSize RememberCheck::sizeHint() const {
    return {kBoxSize + kGap + QFontMetrics(font()).horizontalAdvance(text()) + int(kFrameRoom),
            kHeight};
}

void RememberCheck::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on the path it strokes, so the box is inset by half the outline width to
    // keep the whole stroke inside kBoxSize. At the preferred height of 22 the rectangle starts at
    // 0.75, 3.75 and is 14.5 wide.
    const QRectF box(kOutlineWidth / 2, (height() - kBoxSize) / 2.0 + kOutlineWidth / 2,
                     kBoxSize - kOutlineWidth, kBoxSize - kOutlineWidth);
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppTheme::color(kOnColor));
        painter.drawRoundedRect(box, kBoxRadius, kBoxRadius);
        QPainterPath tick;
        // The tick's points are fractions of the box, so it scales with kBoxSize. Y grows
        // downwards, which makes 0.72 the low corner.
        tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
        tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.72);
        tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.30);
        painter.setPen(QPen(Qt::white, kTickWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else {
        painter.setPen(QPen(AppTheme::color(kOffColor), kOutlineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, kBoxRadius, kBoxRadius);
    }
    painter.setPen(AppTheme::color(AppTheme::kTextSecondary));
    painter.setFont(font());
    painter.drawText(QRectF(kBoxSize + kGap, 0, width() - kBoxSize - kGap, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
    // Tab reaches the option; the frame around its text shows where Space will tick.
    if (hasFocus()) {
        const qreal textLeft = kBoxSize + kGap;
        const qreal textWidth = QFontMetricsF(font()).horizontalAdvance(text());
        KeyboardTap::paintFrame(
            painter, QRectF(textLeft - kFrameRoom, 0, textWidth + 2 * kFrameRoom, height()),
            kBoxRadius);
    }
}

}  // namespace app
