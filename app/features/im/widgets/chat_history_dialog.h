#pragma once

#include <QDate>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "features/im/models/message_model.h"

class QLabel;
class QLineEdit;
class QToolButton;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace app {

// The loaded messages of a chat, newest first, narrowed by a search text and a day; a tap on a
// row closes the dialog and reports the message.
class ChatHistoryDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 560;
    using Source = std::function<QList<MessageModel>()>;

    explicit ChatHistoryDialog(Source source, QWidget* parent = nullptr);

    static void open(QWidget* context, Source source, std::function<void(qint64)> onChosen);

    void setQuery(const QString& text);
    void setDay(std::optional<QDate> day);
    // The ids listed now, top to bottom.
    QList<qint64> listedIds() const { return ids_; }
    QString footerText() const;
    QString emptyText() const;
    QLineEdit* searchField() const { return search_; }

signals:
    void messageChosen(qint64 id);
    void closeRequested();

private:
    void rebuild();
    void pickDay();

    Source source_;
    QString query_;
    std::optional<QDate> day_;
    QList<qint64> ids_;
    QLineEdit* search_;
    QPushButton* dayButton_;
    QToolButton* clearDay_;
    QScrollArea* scroll_;
    QLabel* empty_;
    QLabel* footer_;
};

}  // namespace app
