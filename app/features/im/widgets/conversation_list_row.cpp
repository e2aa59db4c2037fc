#include "features/im/widgets/conversation_list_row.h"

#include <QFontMetricsF>
#include <QPainter>

#include "core/theme/app_theme.h"
#include "features/im/widgets/conversation_item.h"
#include "shared/widgets/avatar_widget.h"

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
constexpr QRgb kHoverBackground = 0xFFF7F8FA;

QFont fontOf(int pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

}  // namespace

QString ConversationListRow::formatTime(const QDateTime& time, const QDateTime& now) {
    if (!time.isValid()) return {};
    const qint64 seconds = time.secsTo(now);
    if (seconds < kMinute) return QStringLiteral("刚刚");
    if (seconds < kHour) return QString::number(seconds / kMinute) + QStringLiteral("分前");
    if (seconds < kDay) return QString::number(seconds / kHour) + QStringLiteral("时前");
    if (seconds < kWeek) return QString::number(seconds / kDay) + QStringLiteral("天前");
    const QDate date = time.toLocalTime().date();
    return QStringLiteral("%1/%2").arg(date.month()).arg(date.day());
}

void ConversationListRow::paint(QPainter& p, const QRect& rect,
                                const ConversationModel& conversation, const QImage& avatar,
                                bool selected, bool hovered, const QDateTime& now) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect, QColor::fromRgba(selected  ? AppTheme::kSelectedBackground
                                      : hovered ? kHoverBackground
                                                : AppTheme::kSurface));
    const QString name = conversation.displayName();
    const QRectF avatarRect(rect.left() + kPaddingH, rect.top() + (rect.height() - kAvatarSize) / 2.0,
                            kAvatarSize, kAvatarSize);
    if (avatar.isNull()) {
        AvatarWidget::paintPlaceholder(p, avatarRect, name, AvatarShape::circle);
    } else {
        AvatarWidget::paintImage(p, avatarRect, avatar, AvatarShape::circle);
    }

    const qreal left = avatarRect.right() + kGap;
    const qreal right = rect.right() - kPaddingH;
    const QFont nameFont = fontOf(kNameSize, QFont::Bold);
    const QFont timeFont = fontOf(kTimeSize);
    const QFont previewFont = fontOf(kPreviewSize);
    const QFontMetricsF nameMetrics(nameFont);
    const QFontMetricsF timeMetrics(timeFont);
    const QFontMetricsF previewMetrics(previewFont);
    const qreal top = rect.top() +
                      (rect.height() - nameMetrics.height() - kLineGap - previewMetrics.height()) / 2;

    QString time;
    if (conversation.lastMsg && conversation.lastMsg->createdAt)
        time = formatTime(*conversation.lastMsg->createdAt, now);
    const qreal timeWidth = time.isEmpty() ? 0 : timeMetrics.horizontalAdvance(time) + kTimeGap;

    const QFont tagFont = fontOf(kTagSize, QFont::DemiBold);
    const qreal tagWidth = conversation.hasAt
                               ? QFontMetricsF(tagFont).horizontalAdvance(QStringLiteral("@")) +
                                     2 * kTagPaddingH
                               : 0;
    const qreal nameRoom = std::max<qreal>(0, right - left - timeWidth - (tagWidth ? tagWidth + kTagGap : 0));
    const QString shownName = nameMetrics.elidedText(name, Qt::ElideRight, nameRoom);
    p.setFont(nameFont);
    p.setPen(QColor::fromRgba(selected ? AppTheme::kPrimary : AppTheme::kTextPrimary));
    p.drawText(QRectF(left, top, nameRoom, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               shownName);
    if (tagWidth > 0) {
        const QRectF tag(left + nameMetrics.horizontalAdvance(shownName) + kTagGap,
                         top + (nameMetrics.height() - kTagHeight) / 2, tagWidth, kTagHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kMentionTagColor));
        p.drawRoundedRect(tag, 3, 3);
        p.setFont(tagFont);
        p.setPen(Qt::white);
        p.drawText(tag, Qt::AlignCenter, QStringLiteral("@"));
    }
    if (!time.isEmpty()) {
        p.setFont(timeFont);
        p.setPen(QColor::fromRgba(AppTheme::kTextTertiary));
        p.drawText(QRectF(right - timeWidth, top, timeWidth, nameMetrics.height()),
                   Qt::AlignRight | Qt::AlignVCenter, time);
    }

    const qreal lineTop = top + nameMetrics.height() + kLineGap;
    const QString badge = ConversationItem::badgeText(conversation.unreadCount);
    qreal badgeWidth = 0;
    if (!badge.isEmpty()) {
        const qreal w = std::max<qreal>(
            ConversationItem::kBadgeMinSize,
            QFontMetricsF(fontOf(ConversationItem::kBadgeTextSize)).horizontalAdvance(badge) + 10);
        badgeWidth = w + kTimeGap;
        ConversationItem::paintBadge(
            p, QPointF(right, lineTop + (previewMetrics.height() - ConversationItem::kBadgeMinSize) / 2),
            badge);
    }
    QString preview = conversation.lastMsg ? conversation.lastMsg->displayText() : QString();
    preview.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const qreal previewRoom = std::max<qreal>(0, right - left - badgeWidth);
    p.setFont(previewFont);
    p.setPen(QColor::fromRgba(AppTheme::kTextTertiary));
    p.drawText(QRectF(left, lineTop, previewRoom, previewMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               previewMetrics.elidedText(preview, Qt::ElideRight, previewRoom));
    p.restore();
}

}  // namespace app
