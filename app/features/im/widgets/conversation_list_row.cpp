/*
 * Lays out and paints one wide row on the geometry computed by ConversationRowPainter. Widths are
 * settled from the right edge inwards: the time and the mention tag are measured first and the
 * name gets what remains, then the badge is measured and the preview gets the rest of its line.
 * Nothing is kept between calls, so the caller passes in the hover and selection flags, the
 * picture and the current time.
 */
#include "features/im/widgets/conversation_list_row.h"

#include <QFontMetricsF>
#include <QPainter>

#include "core/theme/app_theme.h"
#include "features/im/widgets/conversation_item.h"
#include "features/im/widgets/conversation_row_painter.h"

namespace app {

namespace {

constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;
constexpr qint64 kWeek = 7 * kDay;
constexpr int kTagSize = 10;
constexpr int kTagPaddingH = 4;
constexpr int kTagHeight = 15;
constexpr int kTagGap = 4;
constexpr int kTimeGap = 6;
constexpr QRgb kMentionTagTextColor = 0xFFFFFFFF;

using R = ConversationListRow;
constexpr ConversationRowPainter::Metrics kMetrics{
    .paddingH = R::kPaddingH, .avatarSize = R::kAvatarSize, .gap = R::kGap,
    .nameSize = R::kNameSize, .nameWeight = QFont::Bold, .timeSize = R::kTimeSize,
    .previewSize = R::kPreviewSize, .lineGap = R::kLineGap, .avatarShape = AvatarShape::circle};

}  // namespace

// Each limit is exclusive and the divisions round down: 59 seconds is still "刚刚", 3599 gives 59
// minutes, 90000 gives 1 day, and 604800 is already a date. A future time has negative seconds and
// so falls into the first case. An invalid time gives an empty string, which paint() treats as no
// time.
QString ConversationListRow::formatTime(const QDateTime& time, const QDateTime& now) {
    if (!time.isValid()) return {};
    const qint64 seconds = time.secsTo(now);
    if (seconds < kMinute) return QStringLiteral("刚刚");
    if (seconds < kHour) return QString::number(seconds / kMinute) + QStringLiteral("分前");
    if (seconds < kDay) return QString::number(seconds / kHour) + QStringLiteral("时前");
    if (seconds < kWeek) return QString::number(seconds / kDay) + QStringLiteral("天前");
    // The date is taken in local time, whatever time spec the value came with.
    const QDate date = time.toLocalTime().date();
    return QStringLiteral("%1/%2").arg(date.month()).arg(date.day());
}

void ConversationListRow::paint(QPainter& p, const QRect& rect,
                                const ConversationModel& conversation, const QImage& avatar,
                                bool selected, bool hovered, const QDateTime& now) {
    // Saves the painter's state here and restores it when the function returns, so fonts, pens and
    // brushes set below do not reach the next row.
    ConversationRowPainter row(p, rect, kMetrics);
    // Goes first because it fills the whole row. Selection wins over hover when both are set.
    row.paintBackground(selected ? AppTheme::kSelectedBackground
                        : hovered ? ConversationRowPainter::kHoverBackground
                                  : AppTheme::kSurface);
    const QString name = conversation.displayName();
    row.paintAvatar(name, avatar);

    const qreal left = row.left();
    const qreal right = row.right();
    const qreal top = row.top();
    QString time;
    if (conversation.lastMsg && conversation.lastMsg->createdAt)
        time = formatTime(*conversation.lastMsg->createdAt, now);
    // The gap is part of the width, and both drop to 0 without a time, which lets the name run to
    // the right edge.
    const qreal timeWidth = time.isEmpty() ? 0 : row.timeAdvance(time) + kTimeGap;

    const QFont tagFont = ConversationRowPainter::font(kTagSize, QFont::DemiBold);
    const qreal tagWidth = conversation.hasAt
                               ? QFontMetricsF(tagFont).horizontalAdvance(QStringLiteral("@")) +
                                     2 * kTagPaddingH
                               : 0;
    // In a row 280 px wide at x 0, the texts run from 66 to 267, which is 201 px. A time width of
    // 46 and a tag of 18 plus its gap of 4 leave 133 for the name. A very narrow row gives 0 and
    // not a negative width.
    const qreal nameRoom = std::max<qreal>(0, right - left - timeWidth - (tagWidth ? tagWidth + kTagGap : 0));
    const QString shownName = row.paintName(left, nameRoom, name,
                                            selected ? AppTheme::kPrimary : AppTheme::kTextPrimary);
    if (tagWidth > 0) {
        // Placed after the text as drawn, not after the full name, so the tag stays next to a
        // shortened name.
        const QRectF tag(left + row.nameMetrics().horizontalAdvance(shownName) + kTagGap,
                         top + (row.nameMetrics().height() - kTagHeight) / 2, tagWidth, kTagHeight);
        row.paintTag(tag, tagFont, QStringLiteral("@"), kMentionTagColor, kMentionTagTextColor);
    }
    if (!time.isEmpty()) row.paintTime(time, timeWidth);

    const qreal lineTop = row.lineTop();
    const QString badge = ConversationItem::badgeText(conversation.unreadCount);
    qreal badgeWidth = 0;
    if (!badge.isEmpty()) {
        // Short counts keep the minimum width; longer ones grow with the text plus 10 px.
        const qreal w = std::max<qreal>(
            ConversationItem::kBadgeMinSize,
            QFontMetricsF(ConversationRowPainter::font(ConversationItem::kBadgeTextSize))
                    .horizontalAdvance(badge) +
                10);
        // Reserved at the end of the preview line, so that the preview is cut before it reaches
        // the badge.
        badgeWidth = w + kTimeGap;
        ConversationItem::paintBadge(
            p,
            QPointF(right, lineTop + (row.previewMetrics().height() - ConversationItem::kBadgeMinSize) / 2),
            badge);
    }
    const QString preview = conversation.lastMsg ? conversation.lastMsg->displayText() : QString();
    row.paintPreview(left, std::max<qreal>(0, right - left - badgeWidth), preview,
                     AppTheme::kTextTertiary);
}

}  // namespace app
