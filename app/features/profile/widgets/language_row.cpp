/*
 * Paints a language row by hand on top of QAbstractButton, which supplies the text, the pressed
 * state and the clicks. The setters and the enter and leave events only store a flag and ask for a
 * repaint; paintEvent() then draws the fill, the text, the check mark and the divider from those
 * flags, in that order.
 */
#include "features/profile/widgets/language_row.h"

#include <QPainter>

#include "core/theme/app_theme.h"
#include "features/profile/widgets/sheet_glyph.h"

namespace app {

LanguageRow::LanguageRow(AppLocale locale, QWidget* parent)
    : QAbstractButton(parent), locale_(locale) {
    setObjectName(QStringLiteral("languageRow_") + locale.code());
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    setFont(AppTheme::font(kTextSize));
}

void LanguageRow::setMarked(bool marked) {
    if (marked_ == marked) return;
    marked_ = marked;
    update();
}

void LanguageRow::setDivider(bool divider) {
    divider_ = divider;
    update();
}

QSize LanguageRow::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 2 * kPaddingH + kCheckSize, kHeight};
}

void LanguageRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pressed wins over hover when both hold.
    if (hovering_ || isDown())
        painter.fillRect(rect(),
                         AppTheme::color(isDown() ? AppTheme::kPressedFill : AppTheme::kHoverFill));
    painter.setPen(AppTheme::color(AppTheme::kTextPrimary));
    painter.setFont(font());
    // Room for the check mark is kept even when unmarked, so marking a row never changes where its
    // text is cut. A 300 px wide row leaves 300 - 16 - 52 = 232 px.
    const QRect textRect = rect().adjusted(kPaddingH, 0, -(2 * kPaddingH + kCheckSize), 0);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    if (marked_) {
        const QRectF check(width() - kPaddingH - kCheckSize, (height() - kCheckSize) / 2.0,
                           kCheckSize, kCheckSize);
        paintSheetGlyph(painter, check, SheetGlyph::check, AppTheme::color(AppTheme::kPrimary));
    }
    if (divider_) {
        painter.setPen(AppTheme::color(AppTheme::kDivider));
        // The half pixel centres the line on the last pixel row, at y = 51.5 of 52, which keeps it
        // sharp under antialiasing.
        painter.drawLine(QPointF(kPaddingH, height() - 0.5), QPointF(width(), height() - 0.5));
    }
}

void LanguageRow::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void LanguageRow::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace app
