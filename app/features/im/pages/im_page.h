#pragma once

#include <QCoroTask>
#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "engine/state/subscription.h"
#include "features/im/models/conversation_model.h"
#include "features/im/providers/conversation_list_state.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace engine {
class ProviderContainer;
}

namespace app {

class ChatSnackBar;
class ConversationListNotifier;
class ConversationListView;
class PullToRefresh;

// The narrow layout's conversation list ("/im"): search, refresh, open a chat, delete a
// conversation for this user, start a group.
class ImPage : public QWidget {
    Q_OBJECT
public:
    enum class Body { loading, error, empty, list };

    static constexpr int kSnackMs = 2000;
    static constexpr int kFabSize = 56;
    static constexpr int kFabMargin = 20;
    static constexpr QRgb kDeletedColor = 0xFF10B981;
    static constexpr QRgb kDeleteFailedColor = 0xFFF56C6C;
    static constexpr auto kCreateTooltip = "新建会话";

    // How the screen opens other pages; the defaults push them on the root navigator. Tests
    // replace them.
    struct Navigation {
        std::function<void(const ConversationModel&)> openChat;
        // Opens the new-conversation screen; completes with the conversation it closed with.
        std::function<QCoro::Task<std::optional<ConversationModel>>()> createConversation;
        // The delete question; true only for the delete button.
        std::function<QCoro::Task<bool>(QWidget*)> confirmDelete;
        std::function<QCoro::Task<bool>(QWidget*)> createMenu;
    };

    explicit ImPage(engine::ProviderContainer& container, QWidget* parent = nullptr);
    ~ImPage() override;

    void setNavigation(Navigation navigation);

    const QString& query() const { return query_; }
    // The conversations shown for the current query.
    QList<ConversationModel> filteredList() const;
    // The rule: everything for an empty query, else names containing it exactly (case kept).
    static QList<ConversationModel> filter(const QList<ConversationModel>& list, const QString& query);
    Body body() const;
    ConversationListView* listView() const { return list_; }
    QLineEdit* searchField() const { return search_; }
    QString lastSnackText() const { return lastSnack_; }

    void openConversation(const ConversationModel& conversation);
    QCoro::Task<void> deleteConversation(ConversationModel conversation);
    QCoro::Task<void> showCreateMenu();
    QCoro::Task<void> runCreateFlow();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ConversationListNotifier& notifier() const;
    void render();
    void showContextMenu(const ConversationModel& conversation, QPoint globalPos);
    void refresh();
    QWidget* buildCentered(QWidget* icon, const QString& text, const QString& hint, QWidget* extra);

    engine::ProviderContainer& container_;
    engine::Subscription subscription_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Navigation navigation_;
    QString query_;
    QString lastSnack_;
    bool refreshedOnce_ = false;

    QLineEdit* search_ = nullptr;
    QToolButton* add_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QWidget* errorView_ = nullptr;
    QLabel* errorText_ = nullptr;
    QWidget* emptyView_ = nullptr;
    PullToRefresh* listPane_ = nullptr;  // the list inside its pull-to-refresh frame
    ConversationListView* list_ = nullptr;
    QPushButton* fab_ = nullptr;
    ChatSnackBar* snack_ = nullptr;
};

}  // namespace app
