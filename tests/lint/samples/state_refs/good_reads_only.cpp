// Only reads through the reference and on locals happen while it is held; the call comes after.
void Page::onScroll(const QString& query) {
    const ChatState& state = chat().state();
    if (state.isLoadingMore || !state.hasMore || query.isEmpty()) return;
    for (const MessageModel& m : state.messages) total += m.content.size();
    loadMoreKeepingView();
}
