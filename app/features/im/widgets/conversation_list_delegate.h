#pragma once

#include <QStyledItemDelegate>

namespace app {

class ConversationListView;

// Paints the rows of a ConversationListView in its row style.
class ConversationListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ConversationListDelegate(ConversationListView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    ConversationListView* view_;
};

}  // namespace app
