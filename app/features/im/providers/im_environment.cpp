#include "features/im/providers/im_environment.h"

#include "core/notification/notification_service.h"
#include "engine/state/provider_container.h"
#include "features/auth/providers/auth_notifier.h"
#include "features/im/services/chat_cache.h"

namespace app {

const engine::Provider<ImEnvironment> imEnvironmentProvider{
    [](engine::Ref& ref) {
        auto env = std::make_shared<ImEnvironment>();
        env->currentUser = [&ref]() { return ref.read(authProvider).state().user; };
        // The session's cache is its user's for good: an answer of this session that lands after
        // it ended still writes the user's own file, never the next user's. It asks the container,
        // which outlives this instance, not this element's ref.
        engine::ProviderContainer& container = ref.container();
        env->ownCache = ChatCache::forSession([&container, bound = qint64(0)]() mutable {
            if (bound <= 0) {
                const std::optional<UserModel>& now = container.readState(authProvider).user;
                if (now && now->id > 0) bound = now->id;
            }
            return bound;
        });
        env->cache = env->ownCache.get();
        env->notifications = &NotificationService::instance();
        return env;
    },
    {.name = QStringLiteral("imEnvironment")}};

qint64 ImEnvironment::currentUserId() const {
    if (!currentUser) return 0;
    const std::optional<UserModel> user = currentUser();
    return user ? user->id : 0;
}

void ImEnvironment::notify(const QString& body, qint64 conversationId, const QString& title,
                           bool meetingInvite) const {
    if (notifyNewMessage) {
        notifyNewMessage(body, conversationId, title);
    } else if (notifications) {
        // Fire and forget: the service decides on its own whether and how to show it.
        notifications->onNewMessage(body, conversationId, title, meetingInvite);
    }
}

}  // namespace app
