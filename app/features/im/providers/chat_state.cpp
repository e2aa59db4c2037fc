/*
 * Builds the next chat state from a full copy of the current one, overwriting just the fields a
 * change sets, so the state it is called on stays untouched.
 */
#include "features/im/providers/chat_state.h"

namespace app {

ChatState ChatState::copyWith(const Changes& changes) const {
    ChatState next = *this;
    if (changes.messages) next.messages = *changes.messages;
    if (changes.isLoading) next.isLoading = *changes.isLoading;
    if (changes.isLoadingMore) next.isLoadingMore = *changes.isLoadingMore;
    if (changes.hasMore) next.hasMore = *changes.hasMore;
    if (changes.total) next.total = *changes.total;
    next.error = changes.error;
    // clearReply is tested first and wins when both are set; an unset replyToId already means
    // "keep".
    if (changes.clearReply) {
        next.replyToId.reset();
    } else if (changes.replyToId) {
        next.replyToId = changes.replyToId;
    }
    if (changes.atUserIds) next.atUserIds = *changes.atUserIds;
    if (changes.readReceiptEnabled) next.readReceiptEnabled = *changes.readReceiptEnabled;
    if (changes.members) next.members = *changes.members;
    if (changes.dissolved) next.dissolved = *changes.dissolved;
    if (changes.removed) next.removed = *changes.removed;
    return next;
}

}  // namespace app
