/*
 * Draws the unread badge of a navigation icon straight onto the caller's painter, with no widget
 * of its own. The count becomes text through shell::badgeText, and rectFor sizes the pill around
 * that text.
 */
#include "core/shell/nav_badge.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

#include "core/shell/shell_rules.h"
#include "core/theme/app_theme.h"

namespace app {

namespace {
QFont badgeFont() {
    return AppTheme::font(NavBadge::kTextSize, QFont::Bold);
}
}  // namespace

QRectF NavBadge::rectFor(const QRectF& iconRect, const QString& text) {
    const qreal textWidth = QFontMetricsF(badgeFont()).horizontalAdvance(text);
    // The height is also the least width, so a short text gets a circle: 6 px of text makes 6 + 8
    // = 14, raised to 16.
    const qreal width = std::max(kHeight, textWidth + 2 * kPaddingH);
    // The right edge is fixed and a longer text grows to the left.
    const qreal right = iconRect.right() + kShiftRight;
    return QRectF(right - width, iconRect.top() - kRaise, width, kHeight);
}

void NavBadge::paint(QPainter& painter, const QRectF& iconRect, int count) {
    const std::optional<QString> text = shell::badgeText(count);
    if (!text) return;
    const QRectF rect = rectFor(iconRect, *text);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppTheme::color(kColor));
    painter.drawRoundedRect(rect, kHeight / 2, kHeight / 2);
    painter.setPen(Qt::white);
    painter.setFont(badgeFont());
    painter.drawText(rect, Qt::AlignCenter, *text);
    painter.restore();
}

}  // namespace app
