/*
 * Paints the shade and the glyph from the hover flag and the base class's pressed state; the enter
 * and leave handlers only set the flag and ask for a repaint.
 */
#include "features/profile/widgets/sheet_icon_button.h"

#include <QPainter>

#include "core/theme/app_theme.h"

namespace app {

namespace {
constexpr qreal kHoverRadius = 6;
}

SheetIconButton::SheetIconButton(SheetGlyph glyph, QColor color, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), color_(color) {
    setFixedSize(kSize, kSize);
    setCursor(Qt::PointingHandCursor);
    // Reached with the Tab key only; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void SheetIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pressed shade wins over the hover shade when both apply.
    if (hovering_ || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppTheme::color(isDown() ? AppTheme::kPressedFill : AppTheme::kHoverFill));
        painter.drawRoundedRect(rect(), kHoverRadius, kHoverRadius);
    }
    // Centred: (32 - 20) / 2 = 6 pixels on each side.
    const QRectF glyph((width() - kGlyphSize) / 2.0, (height() - kGlyphSize) / 2.0, kGlyphSize,
                       kGlyphSize);
    paintSheetGlyph(painter, glyph, glyph_, color_);
}

void SheetIconButton::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SheetIconButton::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace app
