#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

#include "engine/state/provider.h"
#include "engine/state/state_notifier.h"
#include "engine/state/subscription.h"
#include "features/contact/providers/contact_state.h"

namespace engine {
class Ref;
}

namespace app {

// The contact directory state for the whole run: refreshed on demand by the screens that show it,
// and carrying the group conversations of the conversation list in myGroups.
class ContactNotifier : public engine::StateNotifier<ContactState> {
public:
    // How the notifier follows the conversation list without depending on its module: the list's
    // current conversations, and a subscription that calls |onChange| with every later list.
    struct ConversationFeedLink {
        QList<ConversationModel> current;
        engine::Subscription subscription;
    };
    using ConversationFeed = std::function<ConversationFeedLink(
        engine::Ref& ref, std::function<void(const QList<ConversationModel>&)> onChange)>;

    // Installed once by the conversation list's module, before contactProvider is first read; until
    // then myGroups stays empty unless syncMyGroups is called.
    static void setConversationFeed(ConversationFeed feed);

    explicit ContactNotifier(engine::Ref& ref);
    ~ContactNotifier() override;

    // Loads the department tree and every directory user together. A failure of either keeps the
    // previous lists and sets error to the "contact.loadFailed" text; a refusal by the server gives
    // empty lists without an error.
    QCoro::Task<void> refresh();

    // The users matching |query| (already trimmed), in directory order: name or user name
    // containing it in any case, or phone or department name containing it as typed. An empty query
    // answers all.
    QList<ContactUserModel> searchUsers(const QString& query) const;

    // myGroups := the groups among |conversations|, in their order (clears error, like every
    // change).
    void syncMyGroups(const QList<ConversationModel>& conversations);

private:
    static QList<ConversationModel> groupsOf(const QList<ConversationModel>& conversations);

    engine::Ref& ref_;
    engine::Subscription conversationFeed_;
    // Coroutines still running when the notifier goes stop at their next step.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

extern const engine::Provider<ContactNotifier> contactProvider;

}  // namespace app
