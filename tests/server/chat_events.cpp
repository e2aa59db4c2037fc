/*
 * Turns chat frames from clients into store changes and pushes the results to the members'
 * connections. handleFrame() routes a frame to onSend() or onRead(); a valid message ends in
 * deliver(), which stores it, sends it out and refreshes the unread counts. The REST side uses the
 * public methods for changes it starts itself, and removeMember() reuses deliver() for its notice.
 * The order is store first, push second, so that payloads and counts reflect the new state.
 */
#include "chat_events.h"

#include "api_codes.h"
#include "record_json.h"
#include "ws_hub.h"

#include <QJsonArray>

namespace testserver {

namespace {

// The types for which onSend() copies the file fields; for other types such fields in the frame
// are ignored.
bool carriesFile(int type) {
    return type == message_type::kImage || type == message_type::kFile ||
           type == message_type::kVideo;
}

}  // namespace

// Event names other than these two are dropped here without an error reply.
void ChatEvents::handleFrame(qint64 userId, const QString& event, const QJsonObject& data) {
    if (event == QLatin1String("message.send"))
        onSend(userId, data);
    else if (event == QLatin1String("message.read"))
        onRead(userId, data);
}

void ChatEvents::sendError(qint64 userId, int code, const QString& message) {
    hub_.sendToUser(userId, QStringLiteral("error"),
                    QJsonObject{{"code", code}, {"message", message}});
}

void ChatEvents::onSend(qint64 userId, const QJsonObject& data) {
    const qint64 conversationId = qint64(data.value("conversation_id").toDouble());
    const Conversation* conv = store_.conversation(conversationId);
    // Null both when the conversation is unknown and when the user is not in it, so one check
    // covers the two cases with one answer.
    const Member* sender = conv ? conv->member(userId) : nullptr;
    if (!sender)
        return sendError(userId, api_codes::kNotFound, QStringLiteral("conversation not found"));
    // A personal mute silences any role, while the mute for everyone stops plain members only, so
    // the owner and managers can go on writing.
    if (sender->muted || (conv->muteAll && sender->role == member_role::kMember))
        return sendError(userId, api_codes::kForbidden,
                         QStringLiteral("you are muted in this conversation"));

    Message message;
    message.conversationId = conversationId;
    message.senderId = userId;
    // A missing or non-numeric type counts as text.
    message.type = data.value("type").toInt(message_type::kText);
    if (message.type < message_type::kText || message.type > message_type::kMeetingInvite)
        return sendError(userId, api_codes::kInvalidParams, QStringLiteral("unknown message type"));
    message.content = data.value("content").toString();
    if (message.type == message_type::kText) {
        // Trimming serves the test alone; the stored content keeps its leading and trailing
        // spaces.
        if (message.content.trimmed().isEmpty())
            return sendError(userId, api_codes::kInvalidParams, QStringLiteral("empty message"));
        for (const QJsonValue& id : data.value("at_users").toArray())
            message.atUsers.append(qint64(id.toDouble()));
    }
    if (carriesFile(message.type)) {
        message.fileUrl = data.value("file_url").toString();
        message.fileName = data.value("file_name").toString();
        message.fileSize = qint64(data.value("file_size").toDouble());
        message.thumbnailUrl = data.value("thumbnail_url").toString();
    }
    // A missing id reads as 0, meaning no reply. An id that is unknown or belongs to another
    // conversation is left out and the message is still sent, so a reply cannot point across
    // conversations.
    const qint64 replyTo = qint64(data.value("reply_to_id").toDouble());
    const Message* original = replyTo > 0 ? store_.message(replyTo) : nullptr;
    if (original && original->conversationId == conversationId) message.replyToId = replyTo;
    deliver(std::move(message));
}

void ChatEvents::onRead(qint64 userId, const QJsonObject& data) {
    const qint64 conversationId = qint64(data.value("conversation_id").toDouble());
    const qint64 lastRead = qint64(data.value("last_read_msg_id").toDouble());
    const Conversation* conv = store_.conversation(conversationId);
    // Unlike onSend(), a read mark for an unknown or foreign conversation is ignored without an
    // error frame.
    if (!conv || !conv->member(userId)) return;
    // A mark at or behind the stored one (a negative local id, a stale retry) changes nothing.
    if (!store_.markRead(conversationId, userId, lastRead)) return;
    QList<qint64> others = conv->memberIds();
    others.removeAll(userId);
    // Sends the mark as the store holds it after the update, rather than echoing the number from
    // the client.
    hub_.sendToUsers(others, QStringLiteral("message.read.notify"),
                     QJsonObject{{"conversation_id", conversationId},
                                 {"user_id", userId},
                                 {"last_read_msg_id", conv->member(userId)->lastReadMsgId}});
    // The reader gets the new count too, so that all their connections agree on it.
    hub_.sendToUser(userId, QStringLiteral("unread.update"),
                    QJsonObject{{"conversation_id", conversationId},
                                {"unread_count", store_.unreadCount(conversationId, userId)}});
}

Message ChatEvents::deliver(Message message) {
    // Storing comes first: the payload is built from the stored copy, and the counts below must
    // already include this message.
    const Message stored = store_.appendMessage(std::move(message));
    const Conversation* conv = store_.conversation(stored.conversationId);
    if (!conv) return stored;
    const RecordJson json(store_);
    hub_.sendToUsers(conv->memberIds(), QStringLiteral("message.new"), json.message(stored));
    // Each member has their own read mark, so the count is worked out per member. The sender is
    // skipped and gets "message.new" alone.
    for (qint64 memberId : conv->memberIds()) {
        if (memberId == stored.senderId) continue;
        hub_.sendToUser(
            memberId, QStringLiteral("unread.update"),
            QJsonObject{{"conversation_id", stored.conversationId},
                        {"unread_count", store_.unreadCount(stored.conversationId, memberId)}});
    }
    return stored;
}

void ChatEvents::messageRevoked(const Message& message) {
    const Conversation* conv = store_.conversation(message.conversationId);
    if (!conv) return;
    hub_.sendToUsers(
        conv->memberIds(), QStringLiteral("message.revoked"),
        QJsonObject{{"message_id", message.id}, {"conversation_id", message.conversationId}});
}

// The recipients come from the caller, so no lookup is needed and the push does not depend on the
// message still being stored.
void ChatEvents::messageDeleted(qint64 messageId, qint64 conversationId,
                                const QList<qint64>& recipients) {
    hub_.sendToUsers(recipients, QStringLiteral("message.deleted"),
                     QJsonObject{{"message_id", messageId}, {"conversation_id", conversationId}});
}

bool ChatEvents::removeMember(qint64 conversationId, qint64 userId, const QString& noticeTail) {
    Conversation* conv = store_.conversation(conversationId);
    if (!conv || !conv->member(userId)) return false;
    // The member goes before anything is sent. Both the notice and "member_left" take their
    // recipients from the remaining list, so the person who left receives neither.
    conv->members.removeIf([&](const Member& m) { return m.userId == userId; });
    const User* gone = store_.user(userId);
    Message notice;
    notice.conversationId = conversationId;
    notice.type = message_type::kSystemNotice;
    // "Bob Li" with the tail " left the group" gives "Bob Li left the group"; if the user record
    // is gone, the tail stands alone.
    notice.content = (gone ? gone->name : QString()) + noticeTail;
    deliver(std::move(notice));
    conversationUpdated(conversationId, QStringLiteral("member_left"), conv->memberIds());
    return true;
}

// Takes an explicit recipient list because a dissolved conversation can no longer be asked for its
// members.
void ChatEvents::conversationUpdated(qint64 conversationId, const QString& action,
                                     const QList<qint64>& recipients) {
    hub_.sendToUsers(recipients, QStringLiteral("notify.conversation_updated"),
                     QJsonObject{{"conversation_id", conversationId}, {"action", action}});
}

}  // namespace testserver
