/*
 * Connects the conversation model to mouse, keyboard and context menu input, and reports taps and
 * menu requests as signals. Three kinds of row state live side by side: the selected conversation
 * is kept by id, the pressed and hovered rows by number, and the keyboard's row as the view's
 * current index. Input handlers change these and ask the viewport to repaint. Avatars come from
 * the shared image cache; a missing one is requested in the background and triggers a repaint on
 * arrival.
 */
#include "features/im/widgets/conversation_list_view.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>

#include "core/storage/server_config.h"
#include "features/im/widgets/conversation_list_delegate.h"
#include "features/im/widgets/conversation_list_model.h"
#include "shared/widgets/image_cache.h"
#include "shared/widgets/keyboard_tap.h"

namespace app {

namespace {
constexpr int kScrollStep = 24;
}  // namespace

ConversationListView::ConversationListView(RowStyle style, QWidget* parent)
    : QListView(parent), style_(style), model_(new ConversationListModel(this)) {
    setObjectName(QStringLiteral("conversationList"));
    setModel(model_);
    setItemDelegate(new ConversationListDelegate(this));
    // Lets the view measure one row and use that size for the others, so rows must all have the
    // same height.
    setUniformItemSizes(true);
    // Qt's own selection stays off because the marked row is selectedId_; the current index serves
    // only the keyboard.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events arrive only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(kScrollStep);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

void ConversationListView::setConversations(QList<ConversationModel> conversations) {
    // A reset (rows added or removed) would jump to the top: keep where the user was.
    const int scroll = verticalScrollBar()->value();
    // A row number may stand for another conversation after the change, so a press in progress is
    // dropped and its release opens nothing.
    pressedRow_ = -1;
    // The keyboard stays on its conversation wherever the change moves it.
    const ConversationModel* current =
        currentIndex().isValid() ? model_->at(currentIndex().row()) : nullptr;
    // The id is copied out now, because the pointer refers to the list that the next call
    // replaces. 0 means there is no current row.
    const qint64 currentId = current ? current->id : 0;
    model_->setConversations(std::move(conversations));
    // A reset clears the current index, while a plain data change leaves it valid on the same id.
    // If the conversation is gone, rowOf() gives -1 and no row is current.
    if (currentId != 0 && !currentIndex().isValid()) {
        if (const int row = model_->rowOf(currentId); row >= 0)
            selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::NoUpdate);
    }
    // Comes after the current index is restored, since setting that index can itself scroll the
    // view.
    verticalScrollBar()->setValue(scroll);
    viewport()->update();
}

void ConversationListView::setSelectedId(qint64 id) {
    if (selectedId_ == id) return;
    selectedId_ = id;
    viewport()->update();
}

void ConversationListView::setClock(std::function<QDateTime()> clock) {
    clock_ = std::move(clock);
    viewport()->update();
}

QDateTime ConversationListView::now() const {
    return clock_ ? clock_() : QDateTime::currentDateTime();
}

// Gives a null image when there is no url or the picture is not cached yet; a row painter then
// draws the placeholder.
QImage ConversationListView::avatarFor(const ConversationModel& conversation) const {
    if (conversation.avatarUrl.isEmpty()) return {};
    const QString url = ServerConfig::instance().resolveUrl(conversation.avatarUrl);
    if (auto cached = ImageCache::instance().cached(url)) return *cached;
    loadAvatar(url);
    return {};
}

void ConversationListView::loadAvatar(const QString& url) const {
    // One request per picture and view; a failed picture keeps the placeholder.
    if (requested_.contains(url)) return;
    // Recorded before the load starts, so repaints during the wait do not ask again.
    requested_.insert(url);
    fetchAvatar(url);
}

// The url is taken by value because the coroutine outlives the call, and a reference could dangle
// after the first suspension.
QCoro::Task<void> ConversationListView::fetchAvatar(QString url) const {
    // The view may be destroyed during the wait. The guard turns null with the viewport, and no
    // member is touched after the co_await.
    QPointer<QWidget> guard(viewport());
    const QImage image = co_await ImageCache::instance().load(url);
    if (guard && !image.isNull()) guard->update();
}

void ConversationListView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        pressedRow_ = index.isValid() ? index.row() : -1;
        // The keyboard goes on from the row the mouse chose, and Enter opens that one.
        if (index.isValid())
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        viewport()->update();
    }
    event->accept();
}

void ConversationListView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QModelIndex index = indexAt(event->position().toPoint());
    // Cleared before any return below and before the signal, so a release ends the press wherever
    // it lands.
    const int pressed = std::exchange(pressedRow_, -1);
    viewport()->update();
    if (!index.isValid() || index.row() != pressed) return;
    // A copy: the handler may change the list.
    if (const ConversationModel* conversation = model_->at(index.row())) {
        const ConversationModel tapped = *conversation;
        emit conversationTapped(tapped);
    }
}

void ConversationListView::mouseMoveEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    const int row = index.isValid() ? index.row() : -1;
    if (row != hoveredRow_) {
        hoveredRow_ = row;
        viewport()->update();
    }
    // Leaving the pressed row cancels the tap for good: press row 2, move to row 3 and back, and
    // the release finds -1 and opens nothing.
    if (pressedRow_ >= 0 && row != pressedRow_) {
        pressedRow_ = -1;
        viewport()->update();
    }
}

void ConversationListView::leaveEvent(QEvent* event) {
    hoveredRow_ = -1;
    pressedRow_ = -1;
    viewport()->update();
    QListView::leaveEvent(event);
}

void ConversationListView::contextMenuEvent(QContextMenuEvent* event) {
    // From the keyboard, the menu is the current row's, at that row.
    const bool byKey = event->reason() == QContextMenuEvent::Keyboard;
    const QModelIndex index = byKey ? currentIndex() : indexAt(event->pos());
    const ConversationModel* conversation = index.isValid() ? model_->at(index.row()) : nullptr;
    if (!conversation) return;
    // Copied because a handler may replace the list while the signal is still being delivered.
    const ConversationModel target = *conversation;
    const QPoint at =
        byKey ? viewport()->mapToGlobal(visualRect(index).center()) : event->globalPos();
    emit conversationContextRequested(target, at);
    event->accept();
}

void ConversationListView::keyPressEvent(QKeyEvent* event) {
    if (!KeyboardTap::isTapKey(*event)) {
        QListView::keyPressEvent(event);
        return;
    }
    event->accept();
    const QModelIndex index = currentIndex();
    // Holding the key down opens the conversation once. The key has been accepted already, so
    // repeats do not travel on to the parent.
    if (event->isAutoRepeat() || !index.isValid()) return;
    // A copy: the handler may change the list.
    if (const ConversationModel* conversation = model_->at(index.row())) {
        const ConversationModel tapped = *conversation;
        emit conversationTapped(tapped);
    }
}

}  // namespace app
