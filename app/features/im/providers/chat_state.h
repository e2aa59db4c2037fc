#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "features/im/models/conversation_member_model.h"
#include "features/im/providers/message_list.h"

namespace app {

// One conversation's chat as its screen sees it: the messages held, paging, the composer's reply
// and mention selection, the members with their read positions and the server's read-receipt
// switch.
struct ChatState {
    // What copyWith can replace; unset members keep their value, except error, which is always
    // replaced (leaving it unset clears the error), and replyToId, which clearReply empties.
    struct Changes {
        std::optional<MessageList> messages{};
        std::optional<bool> isLoading{};
        std::optional<bool> isLoadingMore{};
        std::optional<bool> hasMore{};
        std::optional<qint64> total{};
        std::optional<QString> error{};
        std::optional<qint64> replyToId{};
        bool clearReply = false;
        std::optional<QList<qint64>> atUserIds{};
        std::optional<bool> readReceiptEnabled{};
        std::optional<QList<ConversationMemberModel>> members{};
        std::optional<bool> dissolved{};
        std::optional<bool> removed{};
    };

    MessageList messages{};  // oldest first
    bool isLoading = false;  // a load runs and has nothing to show yet
    bool isLoadingMore = false;
    bool hasMore = true;  // older messages may exist on the server
    qint64 total = 0;     // the server's message total, as last reported
    std::optional<QString> error{};
    std::optional<qint64> replyToId{};  // the message the next send quotes
    QList<qint64> atUserIds{};          // users mentioned in the text being composed
    bool readReceiptEnabled = false;
    QList<ConversationMemberModel> members{};
    bool dissolved = false;  // only ever goes from false to true
    bool removed = false;    // the user is no longer a member of this group

    ChatState copyWith(const Changes& changes) const;
};

}  // namespace app
