#pragma once

#include <QDateTime>
#include <QImage>
#include <QRect>
#include <QString>

#include "features/im/models/conversation_model.h"

class QPainter;

namespace app {

// One row of the wide layout's conversation list: round avatar, display name (blue when
// selected) with the "@" tag, relative time, preview and unread badge. Painted by the delegate.
class ConversationListRow {
public:
    static constexpr int kHeight = 68;
    static constexpr int kPaddingH = 12;
    static constexpr int kAvatarSize = 44;
    static constexpr int kGap = 10;
    static constexpr int kNameSize = 14;
    static constexpr int kTimeSize = 11;
    static constexpr int kPreviewSize = 12;
    static constexpr int kLineGap = 4;
    static constexpr QRgb kMentionTagColor = 0xFFF56C6C;

    ConversationListRow() = delete;

    // Relative to |now|: "刚刚" under a minute (or in the future), minutes, hours and days ago
    // below a week, else "M/d" without leading zeros.
    static QString formatTime(const QDateTime& time, const QDateTime& now);

    static void paint(QPainter& painter, const QRect& rect, const ConversationModel& conversation,
                      const QImage& avatar, bool selected, bool hovered, const QDateTime& now);
};

}  // namespace app
