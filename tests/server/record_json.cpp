/*
 * Turns the store's records into JSON objects, joining in what a record holds only as an id: user
 * names, department and role names, the quoted message. These are looked up at the time of the
 * call, so a renamed user shows under the new name in old messages too. A lookup that finds
 * nothing gives empty strings instead of dropping keys, so an object's top-level keys stay the
 * same. The content of revoked messages is blanked here, while the store may still hold it.
 */
#include "record_json.h"

namespace testserver {

QString RecordJson::isoTime(const QDateTime& time) {
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QJsonObject RecordJson::idName(qint64 id, const QString& name) const {
    return QJsonObject{{"id", id}, {"name", name}};
}

QString RecordJson::departmentName(qint64 id) const {
    const Department* d = store_.department(id);
    return d ? d->name : QString();
}

QString RecordJson::roleName(qint64 id) const {
    const Role* r = store_.role(id);
    return r ? r->name : QString();
}

// The department and role go out twice, as plain ids and as nested objects with id and name. The
// record's password salt and hash must stay out of this object.
QJsonObject RecordJson::user(const User& u) const {
    return QJsonObject{
        {"id", u.id},
        {"username", u.username},
        {"name", u.name},
        {"phone", u.phone},
        {"avatar_url", u.avatarUrl},
        {"dept_id", u.deptId},
        {"role_id", u.roleId},
        {"language", u.language},
        {"status", u.status},
        {"last_login_at", isoTime(u.lastLoginAt)},
        {"department", idName(u.deptId, departmentName(u.deptId))},
        {"role", idName(u.roleId, roleName(u.roleId))},
    };
}

// The flat variant: names sit beside the ids as dept_name and role_name, and language and last
// login are left out.
QJsonObject RecordJson::contactUser(const User& u) const {
    return QJsonObject{
        {"id", u.id},
        {"username", u.username},
        {"name", u.name},
        {"phone", u.phone},
        {"avatar_url", u.avatarUrl},
        {"dept_id", u.deptId},
        {"dept_name", departmentName(u.deptId)},
        {"role_id", u.roleId},
        {"role_name", roleName(u.roleId)},
        {"status", u.status},
    };
}

// Builds one level of the tree and calls itself for each child. A department whose parent doesn't
// exist never appears, and neither would a ring of parents, since neither can be reached from 0.
QJsonArray RecordJson::departmentChildren(qint64 parentId) const {
    QList<Department> children;
    for (const Department& d : store_.departments())
        if (d.parentId == parentId) children.append(d);
    // The store lists departments by id and the sort is stable, so equal sort values stay in id
    // order: ids 1, 2, 3 with sorts 2, 1, 1 come out as 2, 3, 1.
    std::stable_sort(children.begin(), children.end(),
                     [](const Department& a, const Department& b) { return a.sort < b.sort; });
    QJsonArray list;
    for (const Department& d : children) {
        list.append(QJsonObject{{"id", d.id},
                                {"name", d.name},
                                {"parent_id", d.parentId},
                                {"sort", d.sort},
                                {"children", departmentChildren(d.id)}});
    }
    return list;
}

QJsonArray RecordJson::departmentTree() const {
    return departmentChildren(0);
}

// The result depends on the viewer: the name of a direct chat, the unread count, the read mark and
// the mention flags can differ between members, so an object built for one viewer doesn't fit
// another.
QJsonObject RecordJson::conversation(const Conversation& conv, qint64 viewerId) const {
    QString name = conv.name;
    QString avatar = conv.avatarUrl;
    if (conv.type == conversation_type::kDirect) {
        // A direct chat is shown under the other person's name and face.
        for (const Member& m : conv.members) {
            if (m.userId == viewerId) continue;
            // If the other user is unknown, the conversation's own name and avatar stay.
            if (const User* other = store_.user(m.userId)) {
                name = other->name;
                avatar = other->avatarUrl;
            }
        }
    }
    // Stays JSON null while the conversation has no messages.
    QJsonValue lastMsg;
    if (const Message* last = store_.lastMessage(conv.id)) {
        const User* sender = store_.user(last->senderId);
        lastMsg = QJsonObject{
            {"content", last->isRevoked() ? QString() : last->content},
            {"sender_name", sender ? sender->name : QString()},
            {"created_at", isoTime(last->createdAt)},
            {"type", last->type},
            {"file_name", last->fileName},
            {"revoked", last->isRevoked()},
        };
    }
    const Member* viewer = conv.member(viewerId);
    const bool mentioned = store_.hasUnreadMention(conv.id, viewerId);
    return QJsonObject{
        {"id", conv.id},
        {"type", conv.type},
        {"name", name},
        {"avatar_url", avatar},
        {"owner_id", conv.ownerId},
        {"mute_all", conv.muteAll ? 1 : 0},
        {"member_count", conv.members.size()},
        {"meeting_id", conv.meetingId},
        {"last_msg", lastMsg},
        {"unread_count", store_.unreadCount(conv.id, viewerId)},
        {"last_read_msg_id", viewer ? viewer->lastReadMsgId : 0},
        {"has_at", mentioned},
        {"at_unread", mentioned},
    };
}

QJsonObject RecordJson::member(const Conversation& conv, const Member& m) const {
    const User* u = store_.user(m.userId);
    const QString name = u ? u->name : QString();
    const QString avatar = u ? u->avatarUrl : QString();
    const QString phone = u ? u->phone : QString();
    const QString dept = u ? departmentName(u->deptId) : QString();
    // A membership has no stored id, so one is composed: conversation 12 and user 7 give 1200007.
    // It stays unique as long as user ids are below 100000.
    return QJsonObject{
        {"id", conv.id * 100000 + m.userId},
        {"conversation_id", conv.id},
        {"user_id", m.userId},
        {"role", m.role},
        {"nickname", m.nickname},
        {"joined_at", isoTime(m.joinedAt)},
        {"muted", m.muted ? 1 : 0},
        {"last_read_msg_id", m.lastReadMsgId},
        {"user_name", name},
        {"user_avatar", avatar},
        {"user_phone", phone},
        {"dept_name", dept},
        {"user", QJsonObject{{"name", name},
                             {"avatar_url", avatar},
                             {"phone", phone},
                             {"department", QJsonObject{{"name", dept}}}}},
    };
}

QJsonObject RecordJson::message(const Message& msg) const {
    const User* sender = store_.user(msg.senderId);
    QString replySender;
    QString replyContent;
    int replyType = 0;
    if (msg.replyToId != 0) {
        // The quoted message may have been erased since; then reply_to_id still goes out, with
        // empty texts and type 0. A revoked one keeps its sender and type but loses its content.
        if (const Message* reply = store_.message(msg.replyToId)) {
            const User* replyUser = store_.user(reply->senderId);
            replySender = replyUser ? replyUser->name : QString();
            replyContent = reply->isRevoked() ? QString() : reply->content;
            replyType = reply->type;
        }
    }
    QJsonArray atUsers;
    for (qint64 id : msg.atUsers) atUsers.append(id);
    return QJsonObject{
        {"id", msg.id},
        {"conversation_id", msg.conversationId},
        {"sender_id", msg.senderId},
        {"sender_name", sender ? sender->name : QString()},
        {"sender_avatar", sender ? sender->avatarUrl : QString()},
        {"type", msg.type},
        {"content", msg.isRevoked() ? QString() : msg.content},
        {"file_url", msg.fileUrl},
        {"file_name", msg.fileName},
        {"file_size", msg.fileSize},
        {"thumbnail_url", msg.thumbnailUrl},
        {"reply_to_id", msg.replyToId},
        {"reply_sender_name", replySender},
        {"reply_content", replyContent},
        {"reply_msg_type", replyType},
        {"at_users", atUsers},
        {"revoked_at", msg.isRevoked() ? QJsonValue(isoTime(msg.revokedAt)) : QJsonValue()},
        {"created_at", isoTime(msg.createdAt)},
    };
}

}  // namespace testserver
