#pragma once

#include <QAbstractListModel>
#include <QList>

#include "features/im/models/conversation_model.h"

namespace app {

// The conversations a list view shows, in order. Replacing the list with the same conversations
// in the same order only repaints the rows, so that the view keeps its scroll position and
// pressed row while unread counts and previews change.
class ConversationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The row's conversation id (qint64) under Qt::UserRole.
    static constexpr int kIdRole = Qt::UserRole;

    explicit ConversationListModel(QObject* parent = nullptr);

    void setConversations(QList<ConversationModel> conversations);
    const QList<ConversationModel>& conversations() const { return conversations_; }
    // Null when |row| is out of range.
    const ConversationModel* at(int row) const;
    // -1 when the id is not shown.
    int rowOf(qint64 id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<ConversationModel> conversations_;
};

}  // namespace app
