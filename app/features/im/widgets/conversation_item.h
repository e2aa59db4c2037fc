#pragma once

#include <QDateTime>
#include <QImage>
#include <QRect>
#include <QString>
#include <optional>

#include "features/im/models/conversation_model.h"
#include "features/im/widgets/conversation_row_painter.h"

class QPainter;

namespace app {

// One row of the narrow conversation list: avatar with unread badge, group tag, name, time of the
// last message and a one-line preview with the mention mark. Painted by the list's delegate, so
// that a long list builds no widgets per row.
class ConversationItem {
public:
    static constexpr int kHeight = 72;
    static constexpr int kPaddingH = 16;
    static constexpr int kAvatarSize = 46;
    static constexpr int kGap = 12;
    static constexpr int kTimeGap = 8;
    static constexpr int kLineGap = 3;
    static constexpr int kNameSize = 15;
    static constexpr int kTimeSize = 11;
    static constexpr int kPreviewSize = 13;
    static constexpr int kBadgeMinSize = 18;
    static constexpr int kBadgeTextSize = 11;
    static constexpr int kBadgeOverhang = 2;
    static constexpr int kMaxBadgeCount = 99;
    static constexpr QRgb kBadgeColor = 0xFFF56C6C;
    static constexpr QRgb kMentionColor = 0xFFFA5151;
    static constexpr QRgb kGroupTagColor = 0xFF2F6BFF;
    static constexpr QRgb kGroupTagBackground = 0xFFE8F0FF;
    static constexpr QRgb kPressedBackground = 0xFFF2F3F5;
    static constexpr QRgb kHoverBackground = ConversationRowPainter::kHoverBackground;
    static constexpr qreal kDividerWidth = 0.5;

    // What the row shows, decided from the record alone.
    struct Texts {
        QString name;
        QString time;
        QString mention;  // the mark, or empty
        QString preview;  // sender prefix and preview, without the mark
        QString badge;    // empty: no badge
        bool groupTag = false;
    };

    ConversationItem() = delete;

    // |now| is the local time the texts are relative to.
    static Texts textsFor(const ConversationModel& conversation, const QDateTime& now);
    // "" for none; "HH:mm" today; the yesterday text; the days-ago text below a week; else "MM-dd".
    static QString formatTime(const std::optional<QDateTime>& time, const QDateTime& now);
    // "" at 0 or less, the count up to 99, "99+" above.
    static QString badgeText(int unreadCount);

    // Draws the row into |rect|. |avatar| is the loaded picture or null (the placeholder shows).
    static void paint(QPainter& painter, const QRect& rect, const ConversationModel& conversation,
                      const QImage& avatar, bool pressed, bool hovered, const QDateTime& now);
    // Draws a red count badge whose upper right corner is |corner|.
    static void paintBadge(QPainter& painter, const QPointF& corner, const QString& text);
};

}  // namespace app
