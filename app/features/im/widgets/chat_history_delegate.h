#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QStyledItemDelegate>

namespace app {

class ChatHistoryModel;

// Paints one row of the chat-history dialog: the day pill when the row starts a day, the sender
// chip, the time and up to two lines of text (recalled messages grey and struck through). The
// height follows from the pill and the line count alone, so the list lays out thousands of rows
// without measuring their texts.
class ChatHistoryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kPaddingH = 16;
    static constexpr int kPaddingV = 6;
    static constexpr int kSpacing = 6;
    static constexpr int kMaxLines = 2;

    // |textWidth|: the width the row texts wrap at.
    ChatHistoryDelegate(const ChatHistoryModel* model, int textWidth, QObject* parent = nullptr);

    // 1, or 2 when |text| is wider than a line or breaks: from the characters' advances, which is
    // fast and near enough the shaped width (a text it misjudges is cut with an ellipsis).
    int linesFor(const QString& text) const;
    // The height of the day pill above a row that starts a day.
    int pillHeight() const { return pillHeight_; }
    // The part of a row (row coordinates, top at 0) that shows the message, below any pill.
    int messageTop(bool startsDay) const { return startsDay ? pillHeight() : 0; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintText(QPainter* painter, const QRect& rect, const QString& text, int lines) const;

    const ChatHistoryModel* model_;
    int textWidth_;
    QFont pillFont_;
    QFont smallFont_;
    QFont textFont_;
    QFontMetricsF textMetrics_;
    int pillHeight_;
    int chipHeight_;
    int lineSpacing_;
};

}  // namespace app
