#include "features/im/widgets/conversation_item.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "core/utils/time_format.h"
#include "features/im/providers/conversation_list_notifier.h"
#include "shared/widgets/avatar_widget.h"

namespace app {

namespace {

constexpr int kDaysInWeek = 7;
constexpr int kGroupTagSize = 10;
constexpr int kGroupTagPaddingH = 4;
constexpr int kGroupTagHeight = 16;
constexpr int kGroupTagGap = 6;
constexpr int kBadgePaddingH = 5;

QFont fontOf(int pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

}  // namespace

QString ConversationItem::badgeText(int unreadCount) {
    if (unreadCount <= 0) return {};
    if (unreadCount > kMaxBadgeCount) return QStringLiteral("99+");
    return QString::number(unreadCount);
}

QString ConversationItem::formatTime(const std::optional<QDateTime>& time, const QDateTime& now) {
    if (!time || !time->isValid()) return {};
    const QDateTime local = time_format::toLocal(*time);
    // Calendar days between the two dates, so that 23:59 yesterday is "yesterday" at 00:01.
    const qint64 days = local.date().daysTo(now.date());
    if (days == 0) return local.toString(QStringLiteral("HH:mm"));
    if (days == 1) return app::tr(QStringLiteral("im.yesterday"));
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
    if (conversation.hasAt && conversation.unreadCount > 0)
        texts.mention = QString::fromUtf8(ConversationListNotifier::kMentionTitlePrefix);
    if (conversation.lastMsg) {
        const LastMessage& last = *conversation.lastMsg;
        texts.time = formatTime(last.createdAt, now);
        if (texts.groupTag && !last.senderName.isEmpty())
            texts.preview = last.senderName + QStringLiteral(": ");
        texts.preview += last.displayText();
    }
    return texts;
}

void ConversationItem::paintBadge(QPainter& p, const QPointF& corner, const QString& text) {
    const QFont font = fontOf(kBadgeTextSize, QFont::DemiBold);
    const QFontMetricsF metrics(font);
    const qreal w = std::max<qreal>(kBadgeMinSize, metrics.horizontalAdvance(text) + 2 * kBadgePaddingH);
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
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect, QColor::fromRgba(pressed  ? kPressedBackground
                                      : hovered ? kHoverBackground
                                                : AppTheme::kSurface));

    const QRectF avatarRect(rect.left() + kPaddingH, rect.top() + (rect.height() - kAvatarSize) / 2.0,
                            kAvatarSize, kAvatarSize);
    if (avatar.isNull()) {
        AvatarWidget::paintPlaceholder(p, avatarRect, conversation.name, AvatarShape::rounded);
    } else {
        AvatarWidget::paintImage(p, avatarRect, avatar, AvatarShape::rounded);
    }
    if (!texts.badge.isEmpty())
        paintBadge(p, QPointF(avatarRect.right() + kBadgeOverhang, avatarRect.top() - kBadgeOverhang),
                   texts.badge);

    const qreal left = avatarRect.right() + kGap;
    const qreal right = rect.right() - kPaddingH;
    const QFont nameFont = fontOf(kNameSize, QFont::Medium);
    const QFont timeFont = fontOf(kTimeSize);
    const QFont previewFont = fontOf(kPreviewSize);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF previewMetrics(previewFont);
    const qreal blockHeight = nameMetrics.height() + kLineGap + previewMetrics.height();
    const qreal top = rect.top() + (rect.height() - blockHeight) / 2;

    // First line: group tag, name, time.
    const QFontMetricsF timeMetrics(timeFont);
    const qreal timeWidth = timeMetrics.horizontalAdvance(texts.time);
    qreal x = left;
    if (texts.groupTag) {
        const QFont tagFont = fontOf(kGroupTagSize);
        const QString tag = app::tr(QStringLiteral("im.groupTag"));
        const qreal tagWidth = QFontMetricsF(tagFont).horizontalAdvance(tag) + 2 * kGroupTagPaddingH;
        const QRectF tagRect(x, top + (nameMetrics.height() - kGroupTagHeight) / 2, tagWidth,
                             kGroupTagHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kGroupTagBackground));
        p.drawRoundedRect(tagRect, 3, 3);
        p.setFont(tagFont);
        p.setPen(QColor::fromRgba(kGroupTagColor));
        p.drawText(tagRect, Qt::AlignCenter, tag);
        x = tagRect.right() + kGroupTagGap;
    }
    const qreal nameWidth = std::max<qreal>(0, right - x - (timeWidth > 0 ? timeWidth + kTimeGap : 0));
    p.setFont(nameFont);
    p.setPen(QColor::fromRgba(AppTheme::kTextPrimary));
    p.drawText(QRectF(x, top, nameWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nameMetrics.elidedText(texts.name, Qt::ElideRight, nameWidth));
    if (timeWidth > 0) {
        p.setFont(timeFont);
        p.setPen(QColor::fromRgba(AppTheme::kTextTertiary));
        p.drawText(QRectF(right - timeWidth, top, timeWidth, nameMetrics.height()),
                   Qt::AlignRight | Qt::AlignVCenter, texts.time);
    }

    // Second line: mention mark, then the preview, cut together on one line.
    const qreal lineTop = top + nameMetrics.height() + kLineGap;
    qreal px = left;
    p.setFont(previewFont);
    const qreal lineWidth = right - left;
    if (!texts.mention.isEmpty()) {
        const QString mark = previewMetrics.elidedText(texts.mention, Qt::ElideRight, lineWidth);
        p.setPen(QColor::fromRgba(kMentionColor));
        p.drawText(QRectF(px, lineTop, lineWidth, previewMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, mark);
        px += previewMetrics.horizontalAdvance(mark);
    }
    const qreal rest = std::max<qreal>(0, right - px);
    p.setPen(QColor::fromRgba(AppTheme::kTextTertiary));
    QString preview = texts.preview;
    preview.replace(QLatin1Char('\n'), QLatin1Char(' '));
    p.drawText(QRectF(px, lineTop, rest, previewMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               previewMetrics.elidedText(preview, Qt::ElideRight, rest));

    p.setPen(QPen(QColor::fromRgba(AppTheme::kDivider), kDividerWidth));
    const qreal bottom = rect.bottom() + 1 - kDividerWidth / 2;
    p.drawLine(QPointF(left, bottom), QPointF(rect.right() + 1, bottom));
    p.restore();
}

}  // namespace app
