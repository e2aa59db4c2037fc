/*
 * Builds changed copies of a list state, leaving the original as it was, and sums its unread
 * counts.
 */
#include "features/im/providers/conversation_list_state.h"

namespace app {

ConversationListState ConversationListState::copyWith(const Changes& changes) const {
    ConversationListState next = *this;
    if (changes.list) next.list = *changes.list;
    if (changes.isLoading) next.isLoading = *changes.isLoading;
    // Assigned untested, unlike the others: copyWith({.isLoading = true}) also drops an earlier
    // error.
    next.error = changes.error;
    return next;
}

int ConversationListState::totalUnread() const {
    int total = 0;
    for (const ConversationModel& c : list) total += c.unreadCount;
    return total;
}

}  // namespace app
