#pragma once

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <optional>
#include <vector>

#include "features/im/models/conversation_model.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace app {

// Picks the conversations whose local history is cleared: a list of all conversations with a
// check box each, "select all", cancel and the red clear button (inert while nothing is chosen).
// The chosen ids keep the order in which they were ticked.
class ClearChatHistoryDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBodyWidth = 380;
    static constexpr int kBodyHeight = 420;
    static constexpr int kPadding = 20;
    static constexpr int kWidth = kBodyWidth + 2 * kPadding;
    static constexpr int kAvatarSize = 36;
    static constexpr int kRowHeight = 48;
    static constexpr QRgb kClearColor = 0xFFDC2626;

    explicit ClearChatHistoryDialog(QList<ConversationModel> conversations,
                                    QWidget* parent = nullptr);

    // Opens the dialog over |context|; the chosen ids, or none when it was closed otherwise.
    static QCoro::Task<std::optional<QList<qint64>>> ask(QWidget* context,
                                                         QList<ConversationModel> conversations);

    const QList<qint64>& chosen() const { return chosen_; }
    bool allChosen() const;
    void toggle(qint64 id);
    void toggleAll();

    QCheckBox* box(int index) const { return boxes_.at(index); }
    QPushButton* allButton() const { return all_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* clearButton() const { return clear_; }

signals:
    void accepted();
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();

    QList<ConversationModel> conversations_;
    QList<qint64> chosen_;
    std::vector<QCheckBox*> boxes_;
    std::vector<QWidget*> rows_;
    QPushButton* all_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* clear_ = nullptr;
};

}  // namespace app
