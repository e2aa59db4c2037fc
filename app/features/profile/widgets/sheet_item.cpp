/*
 * Paints a whole menu row from the stored item, the selection flag and the hover flag; the setters
 * change these and ask for a repaint. A click is passed on as tapped() with the item's id. The row
 * neither selects itself nor calls onTap: the receiver of tapped() has to do both, using
 * setSelected() for the mark.
 */
#include "features/profile/widgets/sheet_item.h"

#include <QPainter>

#include "core/theme/app_theme.h"

namespace app {

SheetItem::SheetItem(SheetMenuItem item, bool selected, QWidget* parent)
    : QAbstractButton(parent), item_(std::move(item)), selected_(selected) {
    // The parameter has been moved from by now, so everything below reads item_.
    setObjectName(QStringLiteral("sheetItem%1").arg(item_.id));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    // paintEvent() draws item_.title itself; the button text is for those who read the button from
    // outside, such as accessibility tools.
    setText(item_.title);
    // The id is read at the time of the click, so it follows a later setItem().
    connect(this, &QAbstractButton::clicked, this, [this] { emit tapped(item_.id); });
}

void SheetItem::setItem(SheetMenuItem item) {
    item_ = std::move(item);
    setText(item_.title);
    update();
}

void SheetItem::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void SheetItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Selection comes first: a selected row shows no hover or pressed shade.
    if (selected_)
        painter.fillRect(rect(), AppTheme::color(AppTheme::kSelectedBackground));
    else if (hovering_ || isDown())
        painter.fillRect(rect(),
                         AppTheme::color(isDown() ? AppTheme::kPressedFill : AppTheme::kHoverFill));

    const QRectF square(kPaddingH, (height() - kIconSquare) / 2.0, kIconSquare, kIconSquare);
    // A copy, so that the glyph below keeps the accent's own alpha.
    QColor tint = item_.color;
    tint.setAlpha(kIconAlpha);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(square, kIconRadius, kIconRadius);
    // (32 - 18) / 2 = 7 pixels between the square's edge and the glyph.
    const qreal inset = (kIconSquare - kIconSize) / 2.0;
    paintSheetGlyph(painter, square.adjusted(inset, inset, -inset, -inset), item_.icon,
                    item_.color);

    // The text starts at 10 + 32 + 10 = 52 and ends 10 + 16 + 10 = 36 before the right edge: a row
    // 300 wide leaves 212 for it. A very narrow row gives 0, not a negative width.
    const int textLeft = kPaddingH + kIconSquare + kTextGap;
    const int textRight = width() - kPaddingH - kChevronSize - kTextGap;
    const int textWidth = std::max(0, textRight - textLeft);
    const QFont titleFont = AppTheme::font(kTitleSize, selected_ ? QFont::Bold : QFont::Normal);
    const QFontMetrics titleMetrics(titleFont);
    // An empty subtitle counts as none, so the title stays centred.
    const bool hasSubtitle = item_.subtitle && !item_.subtitle->isEmpty();
    const QFont subtitleFont = AppTheme::font(kSubtitleSize);
    const QFontMetrics subtitleMetrics(subtitleFont);
    // Title and subtitle are centred as one block: with line heights of 20 and 16 it is 20 + 16 +
    // 2 = 38 high and starts at (60 - 38) / 2 = 11.
    const int blockHeight =
        titleMetrics.height() + (hasSubtitle ? subtitleMetrics.height() + 2 : 0);
    const int top = (height() - blockHeight) / 2;

    painter.setFont(titleFont);
    painter.setPen(AppTheme::color(selected_ ? AppTheme::kPrimary : AppTheme::kTextPrimary));
    painter.drawText(QRect(textLeft, top, textWidth, titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(item_.title, Qt::ElideRight, textWidth));
    if (hasSubtitle) {
        painter.setFont(subtitleFont);
        painter.setPen(AppTheme::color(AppTheme::kTextTertiary));
        painter.drawText(
            QRect(textLeft, top + titleMetrics.height() + 2, textWidth, subtitleMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            subtitleMetrics.elidedText(*item_.subtitle, Qt::ElideRight, textWidth));
    }

    const QRectF chevron(width() - kPaddingH - kChevronSize, (height() - kChevronSize) / 2.0,
                         kChevronSize, kChevronSize);
    paintSheetGlyph(painter, chevron, SheetGlyph::chevronRight,
                    AppTheme::color(AppTheme::kTextDisabled));
}

void SheetItem::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SheetItem::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace app
