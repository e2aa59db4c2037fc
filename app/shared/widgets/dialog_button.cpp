/*
 * Draws one flat text cell of a dialog's button row: first the shade when hovered or pressed, then
 * the focus ring, then the text on top. The state is read at paint time, so the hover events and
 * setRoundedCorners() only store a value and ask for a repaint. The owner sets the corners to
 * match its card, and the shade follows them.
 */
#include "shared/widgets/dialog_button.h"

#include <QPainter>

#include "core/theme/app_theme.h"
#include "core/theme/theme_painter.h"

namespace app {

DialogButton::DialogButton(const QString& text, QColor textColor, bool bold, QWidget* parent)
    : QAbstractButton(parent), textColor_(std::move(textColor)), bold_(bold) {
    setText(text);
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The cell takes whatever width the row gives it but keeps its height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DialogButton::setRoundedCorners(ThemePainter::Corners corners, qreal radius) {
    corners_ = corners;
    radius_ = radius;
    update();
}

QSize DialogButton::sizeHint() const {
    // Must be the font that paintEvent() draws with, or the hint no longer fits the text. The
    // extra 32 pixels cover the two 8-pixel text margins and leave 16 to spare.
    const QFontMetrics metrics(AppTheme::font(kTextSize, bold_ ? QFont::Bold : QFont::Normal));
    return {metrics.horizontalAdvance(text()) + 32, kHeight};
}

void DialogButton::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void DialogButton::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

void DialogButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (isDown() || hovering_) {
        // Pressed is tested first, because a cell pressed with the mouse is usually hovered as
        // well.
        const QColor shade =
            AppTheme::color(isDown() ? AppTheme::kHoverFill : AppTheme::kPageBackground);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(ThemePainter::roundedPath(QRectF(rect()), radius_, corners_), shade);
    }
    if (hasFocus()) {
        // Keyboard focus shows as a thin brand ring inside the cell.
        ThemePainter::strokeRoundedRect(p, QRectF(rect()).adjusted(2, 2, -2, -2), 4,
                                        AppTheme::color(AppTheme::kPrimary), 1);
    }
    const QFont font = AppTheme::font(kTextSize, bold_ ? QFont::Bold : QFont::Normal);
    // A 160-pixel cell leaves 144 pixels for the text; a longer label is elided.
    ThemePainter::drawElidedText(p, QRectF(rect()).adjusted(8, 0, -8, 0), text(), font, textColor_,
                                 Qt::AlignCenter);
}

}  // namespace app
