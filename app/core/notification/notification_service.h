#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "features/im/models/conversation_model.h"

namespace app {

// The seam that the desktop-notification service fills: the open-conversation bookkeeping and the
// flags the chat states read, with message notifications that show nothing yet.
class NotificationService {
public:
    using ConversationLookup =
        std::function<std::optional<ConversationModel>(qint64 conversationId)>;

    // The run's service, created on first use.
    static NotificationService& instance();

    // Tests build their own.
    NotificationService() = default;
    NotificationService(const NotificationService&) = delete;
    NotificationService& operator=(const NotificationService&) = delete;

    // A chat view shows |id| (counted, so two views of one conversation need two leaves).
    void enterConversation(qint64 id);
    // A chat view of |id| closed or switched away; the open conversation falls back to the latest
    // other one still shown.
    void leaveConversation(qint64 id);

    // A message someone else sent; the caller composed |title| and |body|.
    QCoro::Task<void> onNewMessage(QString body, qint64 conversationId, QString title);
    QCoro::Task<void> cancelAllNotifications();

    // The conversation open on screen, as far as the chat views told the service.
    std::optional<qint64> currentConversationId{};
    // A meeting screen is open.
    bool inMeeting = false;
    // The application is hidden or paused.
    bool inBackground = false;
    // Installed by the conversation list: the conversation a tapped notification opens.
    ConversationLookup conversationLookup{};

private:
    // Open chat views per conversation, in the order the conversations were first entered.
    QList<qint64> openOrder_;
    QHash<qint64, int> openCounts_;
};

}  // namespace app
