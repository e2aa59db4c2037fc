#pragma once

#include <QDate>
#include <QList>
#include <QRect>
#include <QWidget>
#include <functional>
#include <optional>

#include "features/im/providers/message_list.h"

class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QToolButton;
class QPushButton;

namespace app {

class ChatHistoryModel;

// The loaded messages of a chat, newest first, narrowed by a search text and a day; a tap on a
// row, or Enter on the row the keyboard is on, closes the dialog and reports the message. The
// list paints only the rows on screen, so it stays quick over the whole loaded history.
class ChatHistoryDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 560;
    using Source = std::function<MessageList()>;

    explicit ChatHistoryDialog(Source source, QWidget* parent = nullptr);

    static void open(QWidget* context, Source source, std::function<void(qint64)> onChosen);

    void setQuery(const QString& text);
    void setDay(std::optional<QDate> day);
    // The ids listed now, top to bottom.
    QList<qint64> listedIds() const;
    QString footerText() const;
    QString emptyText() const;
    QLineEdit* searchField() const { return search_; }
    QListView* listView() const { return list_; }
    // Where the message part of |id|'s row is, in the list's viewport; none when not listed.
    std::optional<QRect> messageRect(qint64 id) const;

signals:
    void messageChosen(qint64 id);
    void closeRequested();

private:
    void rebuild();
    void pickDay();
    void choose(const QModelIndex& index);

    Source source_;
    QString query_;
    std::optional<QDate> day_;
    ChatHistoryModel* model_;
    QLineEdit* search_;
    QPushButton* dayButton_;
    QToolButton* clearDay_;
    QListView* list_;
    QLabel* empty_;
    QLabel* footer_;
};

}  // namespace app
