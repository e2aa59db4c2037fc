#pragma once

#include <QString>

#include "features/im/models/conversation_model.h"

namespace app {

// What the chat screen's header shows for one conversation in one form.
struct ChatHeaderContent {
    bool bar = true;            // false: only a 1 px rule (a meeting chat inside its meeting)
    QString title;              // displayName
    bool mentionBadge = false;  // "有人@你": a group whose list entry mentions this user
    QString subtitle;           // member count, "im.online" (embedded direct) or empty
    bool callButtons = false;   // neither a group nor a meeting chat
    bool moreButton = true;

    friend bool operator==(const ChatHeaderContent&, const ChatHeaderContent&) = default;
};

// A meeting chat: type 3 that belongs to a meeting (not a group by isGroup).
bool isMeetingChat(const ConversationModel& conversation);

ChatHeaderContent chatHeaderContent(const ConversationModel& conversation, bool embedded,
                                    bool hasAt);

}  // namespace app
