/*
 * Draws one conversation row in two stages. textsFor first settles every string from the record
 * and |now|, without a painter; paint then lays those strings out through a
 * ConversationRowPainter, which supplies the text edges, font metrics and avatar box. The order of
 * painting matters: the background goes first and the badge after the avatar it overlaps. On the
 * first line the time is measured before the name, because the name gets the width that is left.
 */
#include "features/im/widgets/conversation_item.h"

#include <QFontMetrics>
#include <QPainter>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "core/utils/time_format.h"
#include "features/im/providers/conversation_list_notifier.h"
#include "features/im/widgets/conversation_row_painter.h"

namespace app {

namespace {

constexpr int kDaysInWeek = 7;
constexpr int kGroupTagSize = 10;
constexpr int kGroupTagPaddingH = 4;
constexpr int kGroupTagHeight = 16;
constexpr int kGroupTagGap = 6;
constexpr int kBadgePaddingH = 5;

using R = ConversationItem;
constexpr ConversationRowPainter::Metrics kMetrics{
    .paddingH = R::kPaddingH, .avatarSize = R::kAvatarSize, .gap = R::kGap,
    .nameSize = R::kNameSize, .nameWeight = QFont::Medium, .timeSize = R::kTimeSize,
    .previewSize = R::kPreviewSize, .lineGap = R::kLineGap, .avatarShape = AvatarShape::rounded};

}  // namespace

QString ConversationItem::badgeText(int unreadCount) {
    if (unreadCount <= 0) return {};
    if (unreadCount > kMaxBadgeCount) return QStringLiteral("99+");
    return QString::number(unreadCount);
}

QString ConversationItem::formatTime(const std::optional<QDateTime>& time, const QDateTime& now) {
    if (!time || !time->isValid()) return {};
    // |now| is used as it comes, so it must already be local for the two dates to be comparable.
    const QDateTime local = time_format::toLocal(*time);
    // Calendar days between the two dates, so that 23:59 yesterday is "yesterday" at 00:01.
    const qint64 days = local.date().daysTo(now.date());
    if (days == 0) return local.toString(QStringLiteral("HH:mm"));
    if (days == 1) return app::tr(QStringLiteral("im.yesterday"));
    // Covers 2 to 6 days. With |now| on 10 March, 4 March is 6 days back and still counted in
    // days, while 3 March is 7 back and shows as "03-03".
    if (days > 1 && days < kDaysInWeek) return app::tr(QStringLiteral("im.daysAgo"), {days});
    // A future date (a skewed clock) falls here too: the date says the most.
    return local.toString(QStringLiteral("MM-dd"));
}

ConversationItem::Texts ConversationItem::textsFor(const ConversationModel& conversation,
                                                   const QDateTime& now) {
    Texts texts;
    texts.name = conversation.name;
    texts.groupTag = conversation.isGroup();
    texts.badge = badgeText(conversation.unreadCount);
    // The mark needs unread messages as well: at a count of 0 it disappears even if hasAt is still
    // set.
    if (conversation.hasAt && conversation.unreadCount > 0)
        texts.mention = QString::fromUtf8(ConversationListNotifier::kMentionTitlePrefix);
    if (conversation.lastMsg) {
        const LastMessage& last = *conversation.lastMsg;
        texts.time = formatTime(last.createdAt, now);
        // Only groups name the sender. The preview text is appended after this prefix, so in other
        // chats it stands alone.
        if (texts.groupTag && !last.senderName.isEmpty())
            texts.preview = last.senderName + QStringLiteral(": ");
        texts.preview += last.displayText();
    }
    return texts;
}

void ConversationItem::paintBadge(QPainter& p, const QPointF& corner, const QString& text) {
    const QFont font = ConversationRowPainter::font(kBadgeTextSize, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    // The width never drops below the height of 18, so text up to 8 wide (8 + 2 * 5 = 18) gives a
    // circle and wider text a pill, as the corner radius is half the height.
    const qreal w = std::max<qreal>(kBadgeMinSize, metrics.horizontalAdvance(text) + 2 * kBadgePaddingH);
    // The box extends leftwards from the corner, so a longer count grows over the avatar and not
    // towards the name.
    const QRectF box(corner.x() - w, corner.y(), w, kBadgeMinSize);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kBadgeColor));
    p.drawRoundedRect(box, kBadgeMinSize / 2.0, kBadgeMinSize / 2.0);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, text);
}

void ConversationItem::paint(QPainter& p, const QRect& rect, const ConversationModel& conversation,
                             const QImage& avatar, bool pressed, bool hovered,
                             const QDateTime& now) {
    const Texts texts = textsFor(conversation, now);
    ConversationRowPainter row(p, rect, kMetrics);
    // Pressed wins over hovered when both are set.
    row.paintBackground(pressed ? kPressedBackground : hovered ? kHoverBackground : AppTheme::kSurface);
    row.paintAvatar(conversation.name, avatar);
    const QRectF& avatarRect = row.avatarRect();
    if (!texts.badge.isEmpty())
        paintBadge(p, QPointF(avatarRect.right() + kBadgeOverhang, avatarRect.top() - kBadgeOverhang),
                   texts.badge);

    // First line: group tag, name, time.
    const qreal left = row.left();
    const qreal right = row.right();
    const qreal timeWidth = row.timeAdvance(texts.time);
    qreal x = left;
    if (texts.groupTag) {
        const QFont tagFont = ConversationRowPainter::font(kGroupTagSize);
        const QString tag = app::tr(QStringLiteral("im.groupTag"));
        const qreal tagWidth = QFontMetricsF(tagFont).horizontalAdvance(tag) + 2 * kGroupTagPaddingH;
        const QRectF tagRect(x, row.top() + (row.nameMetrics().height() - kGroupTagHeight) / 2,
                             tagWidth, kGroupTagHeight);
        row.paintTag(tagRect, tagFont, tag, kGroupTagBackground, kGroupTagColor);
        x = tagRect.right() + kGroupTagGap;
    }
    // The name takes what the tag and time leave: with right 300, x 74 and a time 30 wide, 300 -
    // 74 - (30 + 8) = 188. The floor of 0 covers a row too narrow for any name.
    const qreal nameWidth = std::max<qreal>(0, right - x - (timeWidth > 0 ? timeWidth + kTimeGap : 0));
    row.paintName(x, nameWidth, texts.name, AppTheme::kTextPrimary);
    if (timeWidth > 0) row.paintTime(texts.time, timeWidth);

    // Second line: mention mark, then the preview, cut together on one line.
    qreal px = left;
    const qreal lineWidth = right - left;
    if (!texts.mention.isEmpty()) {
        row.paintPreview(px, lineWidth, texts.mention, kMentionColor);
        // Advances by the width of the mark as cut to the line, not by its full width, so the
        // preview starts right where a shortened mark ends.
        px += row.previewMetrics().horizontalAdvance(
            row.previewMetrics().elidedText(texts.mention, Qt::ElideRight, lineWidth));
    }
    row.paintPreview(px, std::max<qreal>(0, right - px), texts.preview, AppTheme::kTextTertiary);

    p.setPen(QPen(QColor::fromRgba(AppTheme::kDivider), kDividerWidth));
    // QRect::bottom() is the last pixel row, so + 1 gives the true edge, and half the pen width
    // keeps the stroke inside. A row from 0 with height 72 has bottom() 71, the line sits at 71.75
    // and covers 71.5 to 72.
    const qreal bottom = rect.bottom() + 1 - kDividerWidth / 2;
    p.drawLine(QPointF(left, bottom), QPointF(rect.right() + 1, bottom));
}

}  // namespace app
