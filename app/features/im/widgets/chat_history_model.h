#pragma once

#include <QAbstractListModel>
#include <QDate>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "features/im/providers/message_list.h"

namespace app {

// The rows of the chat-history dialog: the loaded messages that match the search text and the
// day, newest first. What a search reads of a message (its text and sender case-folded, its local
// day, its row text and line count) is worked out once per message and kept while the messages
// stay the same, so that a keystroke over thousands of messages only compares texts.
class ChatHistoryModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The row's message id (qint64).
    static constexpr int kIdRole = Qt::UserRole;

    explicit ChatHistoryModel(QObject* parent = nullptr);

    // |messages| oldest first; |query| is matched trimmed and in any case.
    void setRows(MessageList messages, const QString& query, const std::optional<QDate>& day);
    // How many lines (1 or 2) a row text takes; asked once per message.
    void setLineCounter(std::function<int(const QString&)> counter);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const MessageModel& messageAt(int row) const;
    // The text shown: at most chat_history::kMaxRowText characters and "...".
    const QString& textAt(int row) const;
    // The day label goes above this row: the first row, or a day other than the row above's.
    bool startsDay(int row) const;
    int linesAt(int row) const;
    // -1 when the message is not listed.
    int rowOf(qint64 id) const;
    QList<qint64> ids() const;

private:
    struct Entry {
        QString rowText;
        QString lowerText;
        QString lowerSender;
        QDate day;
        int lines = 0;  // 0: not counted yet
        bool ready = false;
        bool lowered = false;
    };

    Entry& entry(qsizetype index) const;
    const Entry& loweredEntry(qsizetype index) const;
    QDate localDay(const QDateTime& time) const;

    MessageList messages_;
    std::vector<qsizetype> rows_;  // indexes into messages_, newest first
    mutable std::vector<Entry> entries_;
    std::function<int(const QString&)> lineCounter_;
    // The local day last worked out and the instants it spans: consecutive messages mostly share
    // a day, and working a day out from an instant is slow.
    mutable QDate cachedDay_;
    mutable qint64 cachedDayStart_ = 0;
    mutable qint64 cachedDayEnd_ = 0;
};

}  // namespace app
