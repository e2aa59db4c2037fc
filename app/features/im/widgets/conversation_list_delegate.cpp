/*
 * Connects the list view to the two row painters. The delegate holds no row state of its own: on
 * each paint it asks the view for the record, avatar, hovered row and current time, and the view's
 * row style decides which painter draws and how high a row is.
 */
#include "features/im/widgets/conversation_list_delegate.h"

#include <QPainter>

#include "features/im/widgets/conversation_item.h"
#include "features/im/widgets/conversation_list_model.h"
#include "features/im/widgets/conversation_list_row.h"
#include "features/im/widgets/conversation_list_view.h"
#include "shared/widgets/keyboard_tap.h"

namespace app {

// The view is also the QObject parent, so it owns the delegate.
ConversationListDelegate::ConversationListDelegate(ConversationListView* view)
    : QStyledItemDelegate(view), view_(view) {}

void ConversationListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    const ConversationModel* conversation = view_->conversationModel()->at(index.row());
    // No record for this row means nothing is drawn, not even the focus frame.
    if (!conversation) return;
    const QImage avatar = view_->avatarFor(*conversation);
    const bool hovered = index.row() == view_->hoveredRow();
    if (view_->rowStyle() == ConversationListView::RowStyle::narrow) {
        // The narrow style highlights the row being pressed, by row number; the other style
        // highlights the selected conversation, by id.
        ConversationItem::paint(*painter, option.rect, *conversation, avatar,
                                index.row() == view_->pressedRow(), hovered, view_->now());
    } else {
        ConversationListRow::paint(*painter, option.rect, *conversation, avatar,
                                   conversation->id == view_->selectedId(), hovered, view_->now());
    }
    // The keyboard's current row, while the list has focus.
    if (option.state & QStyle::State_HasFocus) KeyboardTap::paintFrame(*painter, option.rect, 6);
}

QSize ConversationListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                         const QModelIndex&) const {
    // The style test has to agree with the one in paint, or rows would be drawn at a height they
    // were not given.
    const int height = view_->rowStyle() == ConversationListView::RowStyle::narrow
                           ? ConversationItem::kHeight
                           : ConversationListRow::kHeight;
    return {option.rect.width(), height};
}

}  // namespace app
