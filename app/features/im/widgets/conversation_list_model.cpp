/*
 * Holds a flat copy of the conversations and serves names and ids from it by row. On replacement
 * it compares ids row by row to choose between announcing changed data and a full reset.
 */
#include "features/im/widgets/conversation_list_model.h"

namespace app {

ConversationListModel::ConversationListModel(QObject* parent) : QAbstractListModel(parent) {}

void ConversationListModel::setConversations(QList<ConversationModel> conversations) {
    bool sameRows = conversations.size() == conversations_.size();
    // Equal sizes are checked first, which keeps conversations_.at(i) in range. Ids 5, 7 replaced
    // by 7, 5 differ at row 0 and lead to a reset.
    for (qsizetype i = 0; sameRows && i < conversations.size(); ++i)
        sameRows = conversations.at(i).id == conversations_.at(i).id;
    if (sameRows) {
        conversations_ = std::move(conversations);
        // With no rows the last index would be row -1, so an empty list replacing an empty one
        // emits nothing.
        if (!conversations_.isEmpty())
            emit dataChanged(index(0), index(int(conversations_.size()) - 1));
        return;
    }
    beginResetModel();
    conversations_ = std::move(conversations);
    endResetModel();
}

const ConversationModel* ConversationListModel::at(int row) const {
    // The pointer goes into conversations_, so it must not be kept across setConversations().
    if (row < 0 || row >= conversations_.size()) return nullptr;
    return &conversations_.at(row);
}

int ConversationListModel::rowOf(qint64 id) const {
    for (qsizetype i = 0; i < conversations_.size(); ++i) {
        if (conversations_.at(i).id == id) return int(i);
    }
    return -1;
}

int ConversationListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(conversations_.size());
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const {
    const ConversationModel* conversation = at(index.row());
    if (!conversation) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return conversation->displayName();
    if (role == kIdRole) return conversation->id;
    return {};
}

}  // namespace app
