#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

#include "engine/state/subscription.h"
#include "features/contact/models/contact_user_model.h"
#include "features/im/pages/create_conversation_rules.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace engine {
class ProviderContainer;
}

namespace app {

class ChatSnackBar;
class BusySpinner;
class CreateConversationUserTile;
class LazyRowColumn;
struct ContactState;

// The new-group screen: pick at least two people from the directory (grouped by department,
// searchable), optionally name the group, and start it. It closes with the created
// ConversationModel (in a QVariant) after adding it to the conversation list; the back button
// closes it with nothing. Rows are built as they scroll into view; a search or a new directory
// rebuilds only the rows that were not on screen before.
class CreateConversationPage : public QWidget {
    Q_OBJECT
public:
    enum class Body { loading, error, list };

    static constexpr int kGroupType = 2;
    static constexpr int kMinPicked = 2;
    static constexpr int kStripHeight = 76;
    static constexpr int kSpinnerSize = 16;
    static constexpr int kSpinnerStepMs = 50;
    static constexpr int kSpinnerStepDegrees = 30;
    static constexpr int kNoticeMs = 2500;
    static constexpr int kStartWidth = 72;
    static constexpr int kErrorIconSize = 56;

    explicit CreateConversationPage(engine::ProviderContainer& container, QWidget* parent = nullptr);
    ~CreateConversationPage() override;

    // How the screen closes; the default pops the root navigator when this page is on top.
    void setCloseHandler(std::function<void(const QVariant& result)> close);

    const QList<ContactUserModel>& selected() const { return selected_; }
    const QString& query() const { return query_; }
    bool isCreating() const { return creating_; }
    // The signed-in user's id; 0 when nobody is signed in.
    qint64 currentUserId() const;
    QList<ContactUserModel> filteredUsers() const;
    QList<create_conversation::DeptGroup> groupedByDept() const;
    bool isSelected(const ContactUserModel& user) const;
    void toggleSelect(const ContactUserModel& user);
    QCoro::Task<void> createGroup();

    Body body() const;
    QLineEdit* nameField() const { return name_; }
    QLineEdit* searchField() const { return search_; }
    QPushButton* startButton() const { return start_; }
    QToolButton* clearButton() const { return clear_; }
    // The user's row while it is built (on screen or near it), else null.
    CreateConversationUserTile* tileFor(qint64 userId) const;
    // The block headers of the list as shown, in order.
    QStringList groupHeaders() const;
    QString emptyText() const;
    QString lastNoticeText() const { return lastNotice_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    const ContactState& contacts() const;
    void refreshContacts();
    void render();
    void onContactsChanged(const ContactState& previous, const ContactState& next);
    void renderList();
    QList<CreateConversationUserTile*> builtTiles() const;
    void renderStrip();
    void renderSelection();
    void setCreating(bool creating);
    void showError(const QString& text);
    void close(const QVariant& result);
    QWidget* buildHeader();
    QWidget* buildField(QLineEdit*& field, const QString& hint, const QString& name);
    QWidget* buildError();
    QWidget* buildEmpty();
    QLabel* makeDeptHeader(const QString& text, QWidget* parent) const;

    engine::ProviderContainer& container_;
    std::function<void(const QVariant&)> close_;
    QList<ContactUserModel> selected_;
    QString query_;
    bool creating_ = false;
    QString lastNotice_;

    QPushButton* start_ = nullptr;
    QLabel* startLabel_ = nullptr;
    BusySpinner* spinner_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* search_ = nullptr;
    QToolButton* clear_ = nullptr;
    QScrollArea* strip_ = nullptr;
    QHBoxLayout* stripRow_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QWidget* errorView_ = nullptr;
    QLabel* errorText_ = nullptr;
    QWidget* emptyView_ = nullptr;
    QLabel* emptyLabel_ = nullptr;
    QScrollArea* list_ = nullptr;
    LazyRowColumn* rows_ = nullptr;
    int deptHeaderHeight_ = 0;
    // Raised when the directory changes: rows are reused by key.
    quint64 directoryGeneration_ = 0;
    engine::Subscription contacts_;
    QStringList headers_;
    QString emptyText_;
    ChatSnackBar* snack_ = nullptr;
};

}  // namespace app
