/*
 * Keeps the contact directory state up to date from two sides: refresh loads departments and users
 * over the network, while a conversation feed installed from outside pushes the group
 * conversations. Both write through copyWith and setState, so neither replaces the lists of the
 * other. The weak view of alive_ lets a late callback or coroutine notice that the notifier is
 * gone.
 */
#include "features/contact/providers/contact_notifier.h"

#include <exception>
#include <optional>

#include "core/i18n/i18n.h"
#include "core/network/api_exception.h"
#include "core/network/failure_message.h"
#include "engine/state/provider_container.h"
#include "features/contact/services/contact_api.h"

namespace app {

namespace {

ContactNotifier::ConversationFeed& feedSlot() {
    static ContactNotifier::ConversationFeed feed;
    return feed;
}

}  // namespace

void ContactNotifier::setConversationFeed(ConversationFeed feed) {
    feedSlot() = std::move(feed);
}

ContactNotifier::ContactNotifier(engine::Ref& ref)
    : engine::StateNotifier<ContactState>(ContactState{}), ref_(ref) {
    if (const ConversationFeed& feed = feedSlot()) {
        // Weak, so that the callback held by the feed does not keep the flag itself alive past the
        // notifier.
        std::weak_ptr<const bool> alive = alive_;
        ConversationFeedLink link =
            feed(ref, [this, alive](const QList<ConversationModel>& conversations) {
                if (!alive.expired()) syncMyGroups(conversations);
            });
        conversationFeed_ = std::move(link.subscription);
        setState(state().copyWith({.myGroups = groupsOf(link.current)}));
    }
}

ContactNotifier::~ContactNotifier() {
    conversationFeed_.cancel();
}

QList<ConversationModel> ContactNotifier::groupsOf(const QList<ConversationModel>& conversations) {
    QList<ConversationModel> groups;
    for (const ConversationModel& c : conversations) {
        if (c.isGroup()) groups.append(c);
    }
    return groups;
}

void ContactNotifier::syncMyGroups(const QList<ConversationModel>& conversations) {
    setState(state().copyWith({.myGroups = groupsOf(conversations)}));
}

QCoro::Task<void> ContactNotifier::refresh() {
    const std::weak_ptr<const bool> alive = alive_;
    setState(state().copyWith({.isLoading = true}));

    // The API is read at each refresh so that a rebuilt HTTP client is picked up; both requests
    // start here and run together.
    ContactApi& api = ref_.read(contactApiProvider);
    // Both calls are coroutines, so even an exception thrown at their start is held in the task
    // and surfaces at the co_await below, inside a try block.
    QCoro::Task<QList<contact::DepartmentModel>> treeRequest = api.getDeptTree();
    QCoro::Task<ContactApi::UserPage> usersRequest = api.listAllUsers();

    std::exception_ptr failure;
    std::optional<QList<contact::DepartmentModel>> tree;
    std::optional<ContactApi::UserPage> users;
    try {
        tree = co_await treeRequest;
    } catch (...) {
        failure = std::current_exception();
    }
    // Awaited even when the tree has failed, so both requests are finished before the outcome is
    // published; the first failure is the one reported.
    try {
        users = co_await usersRequest;
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    // Members are used past this point, and the notifier may have gone during either wait.
    if (alive.expired()) co_return;

    if (failure) {
        setState(state().copyWith(
            {.isLoading = false,
             .error = tr(QStringLiteral("contact.loadFailed"),
                       {FailureMessage::shown(failure, QStringLiteral("[Contacts] refresh"))})}));
    } else {
        // No failure means both optionals were filled, so they can be dereferenced.
        setState(state().copyWith(
            {.deptTree = std::move(*tree), .users = std::move(users->users), .isLoading = false}));
    }
}

QList<ContactUserModel> ContactNotifier::searchUsers(const QString& query) const {
    const QList<ContactUserModel>& users = state().users;
    if (query.isEmpty()) return users;
    const QString lower = query.toLower();
    QList<ContactUserModel> matches;
    for (const ContactUserModel& user : users) {
        // For the query "AN", the name "Dana" matches through the lower-case "an", while the
        // department "Planning" does not, since it is compared with the query as typed.
        if (user.name.toLower().contains(lower) || user.username.toLower().contains(lower) ||
            user.phone.contains(query) || user.deptName.contains(query)) {
            matches.append(user);
        }
    }
    return matches;
}

const engine::Provider<ContactNotifier> contactProvider{
    [](engine::Ref& ref) { return std::make_shared<ContactNotifier>(ref); },
    {.name = QStringLiteral("contact")}};

}  // namespace app
