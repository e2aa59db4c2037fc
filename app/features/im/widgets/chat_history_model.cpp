/*
 * Keeps the listed rows as indexes into the message list, so filtering moves numbers and copies no
 * message. setRows picks the indexes; the row accessors go through rows_ to a message index and
 * read either the message or its Entry. entry() and loweredEntry() fill that Entry on first use,
 * which is why entries_ is mutable: const reads made while painting may fill it too.
 */
#include "features/im/widgets/chat_history_model.h"

#include <QDateTime>
#include <QTime>

#include "features/im/widgets/chat_history_rules.h"

namespace app {

ChatHistoryModel::ChatHistoryModel(QObject* parent) : QAbstractListModel(parent) {}

void ChatHistoryModel::setRows(MessageList messages, const QString& query,
                               const std::optional<QDate>& day) {
    beginResetModel();
    // A list sharing storage with the kept one leaves the entries alone, so a new query or day
    // reuses the folded texts, days and line counts. Any other list gets one blank entry per
    // message, because entries_ is indexed exactly like messages_.
    if (!messages.sharesStorageWith(messages_)) {
        messages_ = std::move(messages);
        entries_.assign(static_cast<std::size_t>(messages_.size()), Entry{});
    }
    const QString needle = chat_history::needleOf(query);
    rows_.clear();
    // Walking from the last index down turns oldest first into newest first: three messages
    // without a filter give rows_ 2, 1, 0. An empty list starts at -1 and lists nothing.
    for (qsizetype i = messages_.size() - 1; i >= 0; --i) {
        if (!needle.isEmpty()) {
            const Entry& e = loweredEntry(i);
            if (!chat_history::matchesNeedle(e.lowerText, e.lowerSender, needle)) continue;
        }
        if (day && entry(i).day != *day) continue;
        rows_.push_back(i);
    }
    endResetModel();
}

void ChatHistoryModel::setLineCounter(std::function<int(const QString&)> counter) {
    lineCounter_ = std::move(counter);
    // Counts from the earlier counter no longer hold; 0 makes linesAt ask the new one.
    for (Entry& e : entries_) e.lines = 0;
}

int ChatHistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ChatHistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == kIdRole) return messageAt(index.row()).id;
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return textAt(index.row());
    return {};
}

// |row| must lie within rowCount(); data() checks this before it calls here.
const MessageModel& ChatHistoryModel::messageAt(int row) const {
    return messages_[rows_[static_cast<std::size_t>(row)]];
}

const QString& ChatHistoryModel::textAt(int row) const {
    return entry(rows_[static_cast<std::size_t>(row)]).rowText;
}

bool ChatHistoryModel::startsDay(int row) const {
    if (row == 0) return true;
    return entry(rows_[static_cast<std::size_t>(row)]).day !=
           entry(rows_[static_cast<std::size_t>(row - 1)]).day;
}

int ChatHistoryModel::linesAt(int row) const {
    Entry& e = entry(rows_[static_cast<std::size_t>(row)]);
    if (e.lines == 0) e.lines = lineCounter_ ? lineCounter_(e.rowText) : 1;
    return e.lines;
}

int ChatHistoryModel::rowOf(qint64 id) const {
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (messages_[rows_[row]].id == id) return static_cast<int>(row);
    }
    return -1;
}

QList<qint64> ChatHistoryModel::ids() const {
    QList<qint64> out;
    out.reserve(static_cast<qsizetype>(rows_.size()));
    for (qsizetype index : rows_) out.append(messages_[index].id);
    return out;
}

ChatHistoryModel::Entry& ChatHistoryModel::entry(qsizetype index) const {
    Entry& e = entries_[static_cast<std::size_t>(index)];
    if (!e.ready) {
        const MessageModel& m = messages_[index];
        e.rowText = chat_history::rowText(m.displayContent());
        e.day = localDay(m.createdAt);
        e.ready = true;
    }
    return e;
}

const ChatHistoryModel::Entry& ChatHistoryModel::loweredEntry(qsizetype index) const {
    Entry& e = entry(index);
    if (!e.lowered) {
        const MessageModel& m = messages_[index];
        e.lowerText = chat_history::searchForm(m.displayContent());
        e.lowerSender = chat_history::searchForm(m.senderName);
        e.lowered = true;
    }
    return e;
}

QDate ChatHistoryModel::localDay(const QDateTime& time) const {
    const qint64 at = time.toMSecsSinceEpoch();
    // The span is half open: the day's own midnight is inside, the next midnight outside. Both
    // ends come from local midnights, not from adding 24 hours, so a day with a clock change keeps
    // its real length.
    if (cachedDay_.isValid() && at >= cachedDayStart_ && at < cachedDayEnd_) return cachedDay_;
    cachedDay_ = time.toLocalTime().date();
    cachedDayStart_ = QDateTime(cachedDay_, QTime(0, 0)).toMSecsSinceEpoch();
    cachedDayEnd_ = QDateTime(cachedDay_.addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
    return cachedDay_;
}

}  // namespace app
