#pragma once

#include <QCoroTask>
#include <QWidget>
#include <optional>

#include "features/meeting/widgets/recordings/recording_share_result.h"
#include "features/meeting/widgets/recordings/recording_share_selection.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace engine {
class ProviderContainer;
}

namespace app {

class CheckablePersonRow;
class LazyRowColumn;
class RecordingShareTab;

// Picks the contacts and group chats a recording goes to, with an optional message. It only
// collects the choice; the caller sends it. Rows are built as they scroll into view and are Tab
// stops in list order; a search, a tab or a directory change builds only the rows that were not
// on screen before, and a tick changes its own row.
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
    // The ids of the rows shown now, in order (none while the directory loads).
    QList<qint64> shownIds() const;
    // The row of the active tab's |id| while it is built (on screen or near it), else null.
    CheckablePersonRow* rowFor(qint64 id) const;
    // What the list shows: "loading", "empty" or "rows".
    QString listState() const;

signals:
    void sent();
    void cancelled();

private:
    // Lists what the active tab's query finds.
    void relist();
    QWidget* makeUserRow(const ContactUserModel& user, QWidget* parent);
    QWidget* makeGroupRow(const ConversationModel& group, QWidget* parent);
    QWidget* tagRow(CheckablePersonRow* row, qint64 id);
    void refreshCounts();
    void limitMessage();

    engine::ProviderContainer& container_;
    RecordingShareSelection selection_;
    int tab_ = Contacts;
    QList<qint64> shownIds_;
    // What is listed now; rows are built only from the lists they were made with.
    QList<ContactUserModel> listedUsers_;
    QList<ConversationModel> listedGroups_;
    RecordingShareTab* contactTab_ = nullptr;
    RecordingShareTab* groupTab_ = nullptr;
    QLineEdit* search_ = nullptr;
    QStackedWidget* list_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QLabel* emptyView_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    LazyRowColumn* rows_ = nullptr;
    int rowHeights_[2] = {0, 0};  // without and with the grey line
    QPlainTextEdit* message_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* send_ = nullptr;
};

}  // namespace app
