#include "core/notification/notification_service.h"

namespace app {

NotificationService& NotificationService::instance() {
    static NotificationService service;
    return service;
}

void NotificationService::enterConversation(qint64 id) {
    if (!openCounts_.contains(id)) openOrder_.append(id);
    openCounts_[id] += 1;
    currentConversationId = id;
}

void NotificationService::leaveConversation(qint64 id) {
    const int count = openCounts_.value(id, 0);
    if (count > 1) {
        openCounts_[id] = count - 1;
        return;
    }
    openCounts_.remove(id);
    openOrder_.removeAll(id);
    if (currentConversationId == id) {
        currentConversationId =
            openOrder_.isEmpty() ? std::nullopt : std::optional<qint64>(openOrder_.last());
    }
}

QCoro::Task<void> NotificationService::onNewMessage(QString body, qint64 conversationId,
                                                    QString title) {
    co_return;
}

QCoro::Task<void> NotificationService::cancelAllNotifications() {
    co_return;
}

}  // namespace app
