#pragma once

#include "org_store.h"

#include <QJsonObject>

namespace testserver {

class WsHub;

// The chat's real-time side: client events ("message.send", "message.read") and the pushes that
// follow changes ("message.new", "unread.update", "message.read.notify", "message.revoked",
// "message.deleted", "notify.conversation_updated").
class ChatEvents {
public:
    ChatEvents(OrgStore& store, WsHub& hub) : store_(store), hub_(hub) {}

    void handleFrame(qint64 userId, const QString& event, const QJsonObject& data);

    // Stores the message and tells every member; the sender's own connections get "message.new"
    // too.
    Message deliver(Message message);
    void messageRevoked(const Message& message);
    void messageDeleted(qint64 messageId, qint64 conversationId, const QList<qint64>& recipients);
    // Takes |userId| out of the group, tells the rest with a system notice ("<name>" and
    // |noticeTail|) and "member_left". False when the user is no member of it.
    bool removeMember(qint64 conversationId, qint64 userId, const QString& noticeTail);
    void conversationUpdated(qint64 conversationId, const QString& action,
                             const QList<qint64>& recipients);

private:
    void onSend(qint64 userId, const QJsonObject& data);
    void onRead(qint64 userId, const QJsonObject& data);
    void sendError(qint64 userId, int code, const QString& message);

    OrgStore& store_;
    WsHub& hub_;
};

}  // namespace testserver
