/*
 * Implements a message list whose copies can share one buffer: a list is a pointer to the buffer
 * plus a length, and items past that length are not its own. Appending to the list that reaches
 * the buffer's end extends the buffer in place, while changes elsewhere copy the items into a new
 * one. The buffer also maps each id to its first position, so lookups need no scan.
 */
#include "features/im/providers/message_list.h"

namespace app {

MessageList::MessageList(std::vector<MessageModel> messages) {
    // An empty list gets no buffer, hence the null tests in indexOf and appended.
    if (messages.empty()) return;
    auto buffer = std::make_shared<Buffer>();
    buffer->firstIndex.reserve(static_cast<qsizetype>(messages.size()));
    for (MessageModel& m : messages) push(*buffer, std::move(m));
    size_ = static_cast<qsizetype>(buffer->items.size());
    buffer_ = std::move(buffer);
}

MessageList MessageList::fromList(const QList<MessageModel>& messages) {
    return MessageList(std::vector<MessageModel>(messages.begin(), messages.end()));
}

void MessageList::push(Buffer& buffer, MessageModel message) {
    const qint64 id = message.id;
    const auto index = static_cast<qsizetype>(buffer.items.size());
    buffer.items.push_back(std::move(message));
    // The first position wins for a repeated id: 7, 9, 7 maps 7 to 0.
    if (!buffer.firstIndex.contains(id)) buffer.firstIndex.insert(id, index);
}

std::optional<qsizetype> MessageList::indexOf(qint64 id) const {
    if (!buffer_) return std::nullopt;
    const auto it = buffer_->firstIndex.constFind(id);
    // The buffer may hold more than this view; positions beyond it belong to newer copies.
    if (it == buffer_->firstIndex.constEnd() || *it >= size_) return std::nullopt;
    return *it;
}

MessageList MessageList::appended(MessageModel message) const {
    // Only a list ending where the buffer ends may extend it. If A has 3 items, appending gives B
    // with 4 over the same buffer; appending to A again finds 4 against 3 and copies, so B keeps
    // its own last item.
    if (buffer_ && static_cast<qsizetype>(buffer_->items.size()) == size_) {
        push(*buffer_, std::move(message));
        return MessageList(buffer_, size_ + 1);
    }
    std::vector<MessageModel> all = toVector();
    all.push_back(std::move(message));
    return MessageList(std::move(all));
}

MessageList MessageList::prepended(const std::vector<MessageModel>& older) const {
    if (older.empty()) return *this;
    // Older messages shift every position, so the index has to be built anew.
    std::vector<MessageModel> all;
    all.reserve(older.size() + static_cast<std::size_t>(size_));
    all.insert(all.end(), older.begin(), older.end());
    for (const MessageModel& m : *this) all.push_back(m);
    return MessageList(std::move(all));
}

// |index| must be within 0 and size_ - 1. Copying leaves lists that share the buffer unchanged,
// and the rebuilt index allows |message| to carry a different id.
MessageList MessageList::replacedAt(qsizetype index, MessageModel message) const {
    std::vector<MessageModel> all = toVector();
    all[static_cast<std::size_t>(index)] = std::move(message);
    return MessageList(std::move(all));
}

MessageList MessageList::removedAt(qsizetype index) const {
    std::vector<MessageModel> all = toVector();
    // An index equal to size_ is invalid here too. Removing the first of two equal ids makes the
    // second the one indexOf finds.
    all.erase(all.begin() + index);
    return MessageList(std::move(all));
}

MessageList MessageList::filtered(const std::function<bool(const MessageModel&)>& keep) const {
    std::vector<MessageModel> kept;
    kept.reserve(static_cast<std::size_t>(size_));
    for (const MessageModel& m : *this) {
        if (keep(m)) kept.push_back(m);
    }
    // Nothing was dropped, so the buffer stays shared and a later append may still extend it in
    // place.
    if (static_cast<qsizetype>(kept.size()) == size_) return *this;
    return MessageList(std::move(kept));
}

std::vector<MessageModel> MessageList::toVector() const {
    std::vector<MessageModel> all;
    all.reserve(static_cast<std::size_t>(size_));
    for (const MessageModel& m : *this) all.push_back(m);
    return all;
}

QList<MessageModel> MessageList::toList() const {
    QList<MessageModel> all;
    all.reserve(size_);
    for (const MessageModel& m : *this) all.append(m);
    return all;
}

}  // namespace app
