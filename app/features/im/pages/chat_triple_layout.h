#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "engine/state/subscription.h"
#include "features/im/models/conversation_model.h"

class QLabel;
class QStackedWidget;

namespace engine {
class ProviderContainer;
}

namespace app {

class ConversationListPanel;

// The wide layout of the messages branch: the conversation list beside the selected chat, which
// is one embedded chat screen that switches conversations in place. The selection lives in
// selectedConvProvider, so it survives this layout.
class ChatTripleLayout : public QWidget {
    Q_OBJECT
public:
    // Builds and switches the embedded chat; the defaults use ChatPage. Tests replace them.
    struct ChatHost {
        std::function<QWidget*(const ConversationModel&)> create;
        std::function<void(QWidget*, const ConversationModel&)> switchTo;
    };

    explicit ChatTripleLayout(engine::ProviderContainer& container, QWidget* parent = nullptr);
    ~ChatTripleLayout() override;

    void setChatHost(ChatHost host);
    // Opens the create dialog and then the new-conversation screen; replaceable for tests.
    void setCreateFlow(std::function<QCoro::Task<void>(QWidget*)> flow);

    ConversationListPanel* panel() const { return panel_; }
    // The embedded chat, or null before the first selection.
    QWidget* chat() const { return chat_; }
    bool showsEmptyState() const;

    // What a tap on a row does.
    void select(const ConversationModel& conversation);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();

    engine::ProviderContainer& container_;
    engine::Subscription subscription_;
    ChatHost host_;
    std::function<QCoro::Task<void>(QWidget*)> createFlow_;
    ConversationListPanel* panel_ = nullptr;
    QStackedWidget* right_ = nullptr;
    QWidget* empty_ = nullptr;
    QPointer<QWidget> chat_;
    bool refreshedOnce_ = false;
};

}  // namespace app
