#pragma once

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QWidget>
#include <optional>

#include "features/contact/models/contact_user_model.h"
#include "features/meeting/widgets/recordings/recording_share_selection.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace engine {
class ProviderContainer;
}

namespace app {

class CheckablePersonRow;
class LazyRowColumn;
struct ContactState;

// Picks directory users to invite into a meeting. Members already in it are listed greyed and
// cannot be picked; choices made under one search stay made under the next. Rows are built as they
// scroll into view; a search or a new directory builds only the rows that were not on screen
// before, and a tick changes its own row.
class ContactPickerDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 520;
    static constexpr int kRadius = 16;
    static constexpr int kAvatarSize = 36;

    // Opens over |context|'s window; the chosen ids in ticking order, none on close, cancel or
    // dismissal.
    static QCoro::Task<std::optional<QList<qint64>>> show(QWidget* context,
                                                          engine::ProviderContainer& container,
                                                          QSet<qint64> existingIds);

    ContactPickerDialog(engine::ProviderContainer& container, QSet<qint64> existingIds,
                        QWidget* parent = nullptr);
    using QWidget::show;

    // Ticks or unticks |id|; members already in the meeting stay as they are.
    void toggleUser(qint64 id);
    bool isSelected(qint64 id) const { return selection_.hasUser(id); }
    bool isDisabled(qint64 id) const { return existingIds_.contains(id); }
    QList<qint64> selectedIds() const;

    QLineEdit* searchField() const { return search_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }
    QWidget* closeButton() const { return close_; }
    QLabel* countLabel() const { return count_; }
    // The ids of the rows listed now, in order (none while the directory loads).
    QList<qint64> shownIds() const;
    // The user's row while it is built (on screen or near it), else null.
    CheckablePersonRow* rowFor(qint64 id) const;
    // What the list shows: "loading", "empty" or "rows".
    QString listState() const;

signals:
    void confirmed();
    void cancelled();

private:
    void onContactsChanged(const ContactState& previous, const ContactState& next);
    // Lists the users the search finds.
    void listUsers();
    // Shows the spinner, the list or the empty text.
    void showList();
    void showCount();
    QWidget* makeRow(const ContactUserModel& user, QWidget* parent);

    engine::ProviderContainer& container_;
    const QSet<qint64> existingIds_;
    RecordingShareSelection selection_;  // its user list keeps the ticking order
    // The users listed now, in order, and their ids.
    QList<ContactUserModel> listed_;
    QList<qint64> shownIds_;
    QLineEdit* search_ = nullptr;
    QStackedWidget* list_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QLabel* emptyView_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    LazyRowColumn* rows_ = nullptr;
    int rowHeights_[2] = {0, 0};  // without and with the department line
    QLabel* count_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QWidget* close_ = nullptr;
};

}  // namespace app
