#pragma once

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

#include "features/meeting/widgets/recordings/recording_share_result.h"
#include "features/meeting/widgets/recordings/recording_share_selection.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace engine {
class ProviderContainer;
}

namespace app {

class RecordingShareTab;

// Picks the contacts and group chats a recording goes to, with an optional message. It only
// collects the choice; the caller sends it.
class RecordingShareDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 560;
    static constexpr int kRadius = 16;
    static constexpr int kMessageLimit = 200;
    static constexpr int kMessageLines = 2;
    static constexpr int kAvatarSize = 32;
    static constexpr QRgb kGroupDisc = 0xFFE8F0FF;
    enum Tab { Contacts = 0, Groups = 1 };

    // Opens over |context|'s window; the result on send, none on close, cancel or dismissal.
    static QCoro::Task<std::optional<RecordingShareResult>> show(
        QWidget* context, engine::ProviderContainer& container);

    explicit RecordingShareDialog(engine::ProviderContainer& container, QWidget* parent = nullptr);
    using QWidget::show;

    int activeTab() const { return tab_; }
    void setActiveTab(int tab);
    const RecordingShareSelection& selection() const { return selection_; }
    RecordingShareResult result() const;
    // Ticks or unticks a row of the active tab's kind.
    void toggleUser(qint64 id);
    void toggleGroup(qint64 id);

    QLineEdit* searchField() const { return search_; }
    QPlainTextEdit* messageField() const { return message_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* countLabel() const { return count_; }
    RecordingShareTab* tabButton(int tab) const { return tab == Groups ? groupTab_ : contactTab_; }
    // The ids of the rows shown now, in order.
    QList<qint64> shownIds() const { return shownIds_; }
    // What the list shows: "loading", "empty" or "rows".
    QString listState() const;

signals:
    void sent();
    void cancelled();

private:
    void rebuild();
    void addRow(bool checked, QWidget* avatar, const QString& name, const QString& subtitle,
                std::function<void()> toggle);
    void refreshCounts();
    void limitMessage();

    engine::ProviderContainer& container_;
    RecordingShareSelection selection_;
    int tab_ = Contacts;
    QList<qint64> shownIds_;
    RecordingShareTab* contactTab_ = nullptr;
    RecordingShareTab* groupTab_ = nullptr;
    QLineEdit* search_ = nullptr;
    QStackedWidget* list_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QLabel* emptyView_ = nullptr;
    QWidget* rowsHost_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QPlainTextEdit* message_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* send_ = nullptr;
};

}  // namespace app
