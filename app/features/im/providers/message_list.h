#pragma once

#include <QHash>
#include <QList>
#include <cstddef>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "features/im/models/message_model.h"

namespace app {

// The messages of one chat, oldest first, as an immutable value that is cheap to copy and to grow
// at the end: copies share one buffer, and appending to the newest copy adds to that buffer in
// place (older copies keep seeing only their own prefix), so a chat that receives thousands of
// messages never copies its whole history per message. Any other change builds a new buffer.
//
// Elements never move once stored, so a reference taken from a list stays valid as long as some
// copy of that list lives.
class MessageList {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = MessageModel;
        using difference_type = std::ptrdiff_t;
        using pointer = const MessageModel*;
        using reference = const MessageModel&;

        const_iterator() = default;
        reference operator*() const { return (*list_)[index_]; }
        pointer operator->() const { return &(*list_)[index_]; }
        reference operator[](difference_type n) const { return (*list_)[index_ + n]; }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            auto copy = *this;
            ++index_;
            return copy;
        }
        const_iterator& operator--() {
            --index_;
            return *this;
        }
        const_iterator operator--(int) {
            auto copy = *this;
            --index_;
            return copy;
        }
        const_iterator& operator+=(difference_type n) {
            index_ += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            index_ -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return a.index_ - b.index_;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) {
            return a.index_ == b.index_;
        }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
            return a.index_ <=> b.index_;
        }

    private:
        friend class MessageList;
        const_iterator(const MessageList* list, qsizetype index) : list_(list), index_(index) {}
        const MessageList* list_ = nullptr;
        qsizetype index_ = 0;
    };

    MessageList() = default;
    explicit MessageList(std::vector<MessageModel> messages);
    static MessageList fromList(const QList<MessageModel>& messages);

    qsizetype size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }
    const MessageModel& operator[](qsizetype index) const {
        return buffer_->items[static_cast<std::size_t>(index)];
    }
    const MessageModel& first() const { return (*this)[0]; }
    const MessageModel& last() const { return (*this)[size_ - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    // The first position holding |id|, in constant time.
    std::optional<qsizetype> indexOf(qint64 id) const;
    bool contains(qint64 id) const { return indexOf(id).has_value(); }

    // This list with |message| at the end; amortised constant time when this is the newest copy.
    MessageList appended(MessageModel message) const;
    // |older| followed by this list.
    MessageList prepended(const std::vector<MessageModel>& older) const;
    MessageList replacedAt(qsizetype index, MessageModel message) const;
    MessageList removedAt(qsizetype index) const;
    // The list with every message that |keep| refuses left out.
    MessageList filtered(const std::function<bool(const MessageModel&)>& keep) const;

    // Whether this list is |prefix| with messages appended (or |prefix| itself): both views of one
    // buffer, whose stored elements never change.
    bool extends(const MessageList& prefix) const {
        return buffer_ && buffer_ == prefix.buffer_ && size_ >= prefix.size_;
    }
    // Whether both are the same view of the same buffer (a cheap "unchanged" test, not equality).
    bool sharesStorageWith(const MessageList& other) const {
        return buffer_ == other.buffer_ && size_ == other.size_;
    }

    std::vector<MessageModel> toVector() const;
    QList<MessageModel> toList() const;

private:
    struct Buffer {
        std::deque<MessageModel> items;  // a deque: growing it never moves stored elements
        QHash<qint64, qsizetype> firstIndex;
    };

    MessageList(std::shared_ptr<Buffer> buffer, qsizetype size)
        : buffer_(std::move(buffer)), size_(size) {}
    static void push(Buffer& buffer, MessageModel message);

    std::shared_ptr<Buffer> buffer_;
    qsizetype size_ = 0;
};

}  // namespace app
