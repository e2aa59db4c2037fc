#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "engine/state/provider.h"
#include "shared/models/user_model.h"

namespace app {

class ChatCache;
class NotificationService;

// What the conversation list and the chat states use besides the server and the socket: the message
// cache, the notification service, the signed-in user and the echo time limit of a sent message.
struct ImEnvironment {
    // How long a sent message waits for the server's echo before it counts as failed.
    static constexpr std::chrono::milliseconds kEchoTimeout{30'000};

    ChatCache* cache = nullptr;
    // The session's own cache behind |cache|, when it made one.
    std::shared_ptr<ChatCache> ownCache{};
    NotificationService* notifications = nullptr;
    // The signed-in user now; none when signed out.
    std::function<std::optional<UserModel>()> currentUser{};
    // Hands a message someone else sent to the notification service;
    // NotificationService::onNewMessage when empty.
    std::function<void(const QString& body, qint64 conversationId, const QString& title)>
        notifyNewMessage{};
    std::chrono::milliseconds echoTimeout = kEchoTimeout;

    // The signed-in user's id; 0 when signed out.
    qint64 currentUserId() const;
    void notify(const QString& body, qint64 conversationId, const QString& title,
                bool meetingInvite = false) const;
};

// The session's environment: a message cache of the signed-in user's,
// NotificationService::instance() and the user of authProvider.
extern const engine::Provider<ImEnvironment> imEnvironmentProvider;

}  // namespace app
