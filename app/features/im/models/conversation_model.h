#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

#include "features/im/models/last_message.h"

namespace app {

// Conversation types, as numbers on the wire. The server may also send 0 (see isGroup).
namespace conversation_type {
inline constexpr int kUnspecified = 0;
inline constexpr int kDirect = 1;
inline constexpr int kGroup = 2;
inline constexpr int kMeetingChat = 3;
}  // namespace conversation_type

// One conversation as the server reports it, with its newest-message preview and this user's unread
// state. A value: changes make a new record (copyWith, or field by field).
struct ConversationModel {
    // What copyWith can replace; unset members keep their value. A preview cannot be removed.
    struct Changes {
        std::optional<QString> name{};
        std::optional<LastMessage> lastMsg{};
        std::optional<int> unreadCount{};
        std::optional<bool> hasAt{};
    };

    qint64 id = 0;
    int type = conversation_type::kDirect;
    QString name{};
    QString avatarUrl{};
    qint64 ownerId = 0;
    int muteAll = 0;  // 1 when the group is muted for everyone
    int memberCount = 0;
    qint64 meetingId = 0;  // the meeting that owns a meeting chat
    std::optional<LastMessage> lastMsg{};
    int unreadCount = 0;
    qint64 lastReadMsgId = 0;
    bool hasAt = false;  // an unread message mentions this user

    // Throws JsonFormatError when a member has the wrong JSON kind.
    static ConversationModel fromJson(const QJsonObject& json);

    ConversationModel copyWith(const Changes& changes) const;

    // Groups: type 2; type 3 without a meeting; type 0 with more than two members.
    bool isGroup() const;
    // The name unless it is blank; else a group's member-count label or the unnamed label.
    QString displayName() const;
};

}  // namespace app
