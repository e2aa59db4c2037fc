#pragma once

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

#include "features/im/models/message_model.h"
#include "features/im/widgets/message_bubble.h"

class QLabel;
class QVariantAnimation;

namespace app {

class BubbleFileOpener;
class BubbleImages;

// The chat's messages, oldest at the top, painted row by row: only the rows in or near the visible
// part are laid out ("built") and painted; the others keep a cached or estimated height. Taps,
// long presses and right clicks are found on the painted geometry of each row. For the keyboard,
// Up and Down move a focus frame from bubble to bubble, Enter or Space opens what the framed
// bubble holds, and the context-menu key or Shift+F10 asks for its actions, as a long press does.
class MessageListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Rows within this many screens above and below the visible part are built.
    static constexpr double kBuiltScreens = 1.0;
    // Rows further than this many screens away give up their text layouts (heights stay).
    static constexpr double kKeptLayoutScreens = 4.0;
    static constexpr int kLoadingRowHeight = 36;
    static constexpr int kLoadingSpinnerSize = 16;
    static constexpr int kFloatingIndicatorSize = 28;
    static constexpr int kFloatingIndicatorTop = 8;
    static constexpr int kLongPressMs = 500;
    static constexpr int kTapSlop = 8;
    static constexpr int kWheelStep = 48;
    static constexpr int kSpinnerFrameMs = 50;
    static constexpr int kBottomScrollMs = 200;
    static constexpr int kTopContentPadding = 8;
    static constexpr int kBottomContentPadding = 8;

    explicit MessageListView(QWidget* parent = nullptr);
    ~MessageListView() override;

    // Oldest first. loadingMore shows the small progress row first and the floating indicator.
    void setMessages(const QList<MessageModel>& messages, bool loadingMore);
    // The messages shown followed by |added|: lays out only the new rows.
    void appendMessages(const QList<MessageModel>& added);
    // isMine = senderId == id; also the account whose received copies the list opens.
    void setCurrentUserId(qint64 id);
    // Read label of one message, or none.
    void setReadLabelFunction(std::function<std::optional<QString>(const MessageModel&)> f);
    void setReadTapEnabled(bool enabled);  // true in a group
    // The read positions changed: asks the label function again for every row and lays out and
    // repaints only the rows whose label it changes.
    void refreshReadLabels();

    // A row is "built" when it is in or near the visible part.
    bool isMessageBuilt(qint64 id) const;
    // |alignment| 0 puts the row at the top edge, 1 at the bottom edge; ease-out.
    void scrollToMessage(qint64 id, double alignment, int durationMs);
    void scrollToBottom(bool animated);
    int scrollOffset() const;
    int maxScrollExtent() const;
    void jumpTo(int offset);

    // Where a message's row is now, in viewport coordinates; none when it has no row.
    std::optional<QRect> messageRect(qint64 id) const;
    // The read label the row of |id| shows; none without one or without the row.
    std::optional<QString> shownReadLabel(qint64 id) const;
    // The layout of a built row (row coordinates), for finding its parts.
    std::shared_ptr<const MessageBubble::Layout> builtLayout(qint64 id) const;
    // Message rows drawn by the last paint.
    int lastPaintedRowCount() const { return lastPaintedRows_; }
    int totalPaintedRowCount() const { return totalPaintedRows_; }
    int rowCount() const { return static_cast<int>(rows_.size()); }
    // The message whose bubble the keyboard last acted on; 0 before the first key (the frame is on
    // the lowest bubble in sight then).
    qint64 keyMessageId() const { return keyMessageId_; }
    // The files the list opens go through this (tests swap its download and launch).
    BubbleFileOpener& fileOpener() { return *fileOpener_; }

signals:
    void scrolled();  // every scroll position change
    void retryRequested(qint64 id);
    void readLabelTapped(qint64 id);
    void callTapped(qint64 id);
    void inviteTapped(qint64 id);
    void quoteTapped(qint64 replyToId);
    void longPressed(qint64 id, QPoint globalPos);
    void contextMenuRequested(qint64 id, QPoint globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Row {
        MessageBubble::Inputs inputs;
        int height = 0;
        bool measured = false;
        std::shared_ptr<const MessageBubble::Layout> layout;
    };

    void rebuildRows();
    MessageBubble::Inputs inputsFor(const MessageModel& message) const;
    int estimateHeight(const MessageBubble::Inputs& inputs) const;
    void measure(int index);
    // Lays out the rows in and near view, keeps the row at the top edge where it is when rows
    // above it change height, and updates the scroll range.
    void refreshLayout();
    void recomputeTops();
    void updateRange();
    int headerHeight() const;
    int contentHeight() const;
    int rowTop(int index) const;
    // The row at content position |y|, or -1.
    int rowAtContentY(int y) const;
    int firstRowBelow(int y) const;
    int layoutWidthKey() const;
    int maxBubble() const;
    void setOffset(int offset);
    void animateTo(std::function<int()> target, int durationMs);
    void stopAnimation();
    void onImageChanged(const QString& url);
    void activate(int index, BubblePart part);
    bool isBubbleRow(int index) const;
    // The row of keyMessageId_, else the lowest bubble in sight (-1: no bubble at all).
    int keyRow() const;
    void moveKeyRow(int step);
    // What Enter opens in a bubble: its picture, video, file, call or invite.
    BubblePart keyPart(int index);
    void showNotice(const QString& text, int durationMs, bool error);
    void hideNotice();

    QList<MessageModel> messages_;
    QVector<Row> rows_;
    QVector<int> tops_;  // row tops from the first row, plus the total at the end
    QHash<qint64, int> indexById_;
    bool loadingMore_ = false;
    qint64 currentUserId_ = 0;
    std::function<std::optional<QString>(const MessageModel&)> readLabelFn_;
    bool readTapEnabled_ = false;

    int widthKey_ = -1;
    int builtFirst_ = 0;
    int builtLast_ = -1;
    bool stickToBottom_ = false;
    bool internalScroll_ = false;
    bool inRefresh_ = false;

    int lastPaintedRows_ = 0;
    int totalPaintedRows_ = 0;
    QElapsedTimer clock_;
    QTimer spinnerTimer_;

    QVariantAnimation* animation_ = nullptr;
    std::function<int()> animationTarget_;
    int animationStart_ = 0;

    int pressRow_ = -1;
    QPoint pressPos_;
    QPoint pressGlobal_;
    bool longPressFired_ = false;
    qint64 keyMessageId_ = 0;
    QTimer longPressTimer_;

    BubbleImages* images_ = nullptr;
    BubbleFileOpener* fileOpener_ = nullptr;
    QLabel* notice_ = nullptr;
    QTimer noticeTimer_;
};

}  // namespace app
