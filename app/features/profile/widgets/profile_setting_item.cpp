/*
 * Draws a settings row entirely in paintEvent() from the values its setters store, with
 * QAbstractButton supplying clicks and the pressed state. The fixed parts are placed from both
 * edges inward, and the title and subtitle get the width left between them. A subtitle also makes
 * the row taller, so setting it affects the layout as well as the painting.
 */
#include "features/profile/widgets/profile_setting_item.h"

#include <QPainter>
#include <QPainterPath>

#include "core/theme/app_theme.h"

namespace app {

ProfileSettingItem::ProfileSettingItem(SheetGlyph icon, QColor color, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), color_(color) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProfileSettingItem::setTitle(const QString& title) {
    title_ = title;
    // Keeps the button's own text in step with title_, which is what paintEvent() draws.
    setText(title);
    update();
}

void ProfileSettingItem::setSubtitle(const std::optional<QString>& subtitle) {
    subtitle_ = subtitle;
    // The height in sizeHint() depends on the subtitle, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void ProfileSettingItem::setTrailing(const QString& trailing) {
    trailing_ = trailing;
    update();
}

void ProfileSettingItem::setDivider(bool divider) {
    divider_ = divider;
    update();
}

QSize ProfileSettingItem::sizeHint() const {
    // No width is asked for; the Expanding policy lets the layout stretch the row. An empty
    // subtitle string still counts as one, only nullopt gives the lower row.
    return {0, subtitle_ ? kSubtitledHeight : kHeight};
}

void ProfileSettingItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovering_ || isDown()) p.fillRect(rect(), AppTheme::color(AppTheme::kPressedFill));

    const QRectF square(kPaddingH, (height() - kIconSquare) / 2.0, kIconSquare, kIconSquare);
    QPainterPath path;
    path.addRoundedRect(square, kIconRadius, kIconRadius);
    p.fillPath(path, color_);
    // (30 - 18) / 2 = 6 px on each side centres the glyph in its square.
    const qreal inset = (kIconSquare - kIconSize) / 2.0;
    paintSheetGlyph(p, square.adjusted(inset, inset, -inset, -inset), icon_, Qt::white);

    const int chevronLeft = width() - kPaddingH - kChevronSize;
    paintSheetGlyph(p, QRectF(chevronLeft, (height() - kChevronSize) / 2.0, kChevronSize, kChevronSize),
                    SheetGlyph::chevronRight, AppTheme::color(AppTheme::kTextDisabled));
    // The right limit moves left as parts are placed. In a 400 px row the chevron starts at 368
    // and right is 362; a 40 px trailing text starts at 322 and leaves right at 314.
    int right = chevronLeft - 6;
    if (!trailing_.isEmpty()) {
        const QFont font = AppTheme::font(kTrailingSize);
        p.setFont(font);
        const int w = QFontMetrics(font).horizontalAdvance(trailing_);
        p.setPen(AppTheme::color(AppTheme::kTextTertiary));
        p.drawText(QRect(right - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight, trailing_);
        right -= w + 8;
    }

    const int left = kPaddingH + kIconSquare + 12;
    // Continuing that row, left is 16 + 30 + 12 = 58 and the text gets 256 px. The clamp keeps the
    // width from going negative when a long trailing text or a narrow row leaves no room.
    const int textWidth = std::max(0, right - left);
    const QFont titleFont = AppTheme::font(kTitleSize);
    p.setPen(AppTheme::color(AppTheme::kTextPrimary));
    p.setFont(titleFont);
    const QString title = QFontMetrics(titleFont).elidedText(title_, Qt::ElideRight, textWidth);
    if (subtitle_) {
        const QFont subFont = AppTheme::font(kSubtitleSize);
        // In the 62 px row the middle is 31, so the title box spans 10 to 32 and the subtitle box
        // 34 to 52.
        p.drawText(QRect(left, height() / 2 - 21, textWidth, 22), Qt::AlignLeft | Qt::AlignBottom,
                   title);
        p.setFont(subFont);
        p.setPen(AppTheme::color(AppTheme::kTextTertiary));
        p.drawText(QRect(left, height() / 2 + 3, textWidth, 18), Qt::AlignLeft | Qt::AlignTop,
                   QFontMetrics(subFont).elidedText(*subtitle_, Qt::ElideRight, textWidth));
    } else {
        p.drawText(QRect(left, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    }
    if (divider_) {
        p.setPen(AppTheme::color(AppTheme::kDivider));
        // Starts under the title, not under the icon, and runs to the row's right edge.
        p.drawLine(QPointF(left, height() - 0.5), QPointF(width(), height() - 0.5));
    }
}

void ProfileSettingItem::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ProfileSettingItem::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace app
