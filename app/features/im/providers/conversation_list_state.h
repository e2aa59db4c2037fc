#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "features/im/models/conversation_model.h"

namespace app {

// The signed-in user's conversations in display order, with the state of the last refresh.
struct ConversationListState {
    // What copyWith can replace; list and isLoading keep their value when unset, error is always
    // replaced (leaving it unset clears the error).
    struct Changes {
        std::optional<QList<ConversationModel>> list{};
        std::optional<bool> isLoading{};
        std::optional<QString> error{};
    };

    QList<ConversationModel> list{};
    bool isLoading = false;  // a refresh runs
    std::optional<QString> error{};

    ConversationListState copyWith(const Changes& changes) const;

    // The sum of unreadCount over the list.
    int totalUnread() const;
};

}  // namespace app
