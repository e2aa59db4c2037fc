/*
 * Answers the REST requests on conversations and messages. install() binds each route to a
 * handler, and handlers for a conversation "{id}" first call memberAccess(), which yields either
 * the stored conversation or the reply to return at once. They then check rights, read or change
 * the records in context_.store in place, and shape records for the reply with RecordJson. Pushes
 * to connected clients go through context_.events, so a handler that calls it both answers the
 * caller and informs other members.
 */
#include "chat_api.h"

#include "api_codes.h"
#include "chat_events.h"
#include "record_json.h"

#include <QJsonArray>

namespace testserver {

namespace {

RestReply invalidBody() {
    return RestReply::error(api_codes::kInvalidParams, QStringLiteral("invalid JSON body"));
}

// A conversation without messages counts from its creation, so a new, still empty chat sorts among
// the recent ones instead of having no time at all.
QDateTime lastActivity(const OrgStore& store, const Conversation& conv) {
    const Message* last = store.lastMessage(conv.id);
    return last ? last->createdAt : conv.createdAt;
}

}  // namespace

void ChatApi::install(RestRouter& router) {
    using A = RestRouter::Access;
    // The stored lambda captures this and a member function pointer, so the ChatApi object has to
    // stay alive as long as the router may dispatch to it.
    auto add = [&](const char* method, const char* path,
                   RestReply (ChatApi::*handler)(const RestRequest&)) {
        router.add(method, path, A::Bearer,
                   [this, handler](const RestRequest& r) { return (this->*handler)(r); });
    };
    add("GET", "/conversations", &ChatApi::list);
    add("POST", "/conversations", &ChatApi::create);
    add("PUT", "/conversations/{id}", &ChatApi::rename);
    add("DELETE", "/conversations/{id}", &ChatApi::dissolve);
    add("DELETE", "/conversations/{id}/for-me", &ChatApi::hideForMe);
    add("DELETE", "/conversations/{id}/members/me", &ChatApi::leave);
    add("GET", "/conversations/{id}/members", &ChatApi::members);
    add("PATCH", "/conversations/{id}/mute-all", &ChatApi::muteAll);
    add("GET", "/conversations/{id}/messages", &ChatApi::messages);
    add("DELETE", "/messages/{id}", &ChatApi::deleteMessage);
    add("POST", "/messages/{id}/revoke", &ChatApi::revokeMessage);
}

// An unknown id and a conversation the caller does not belong to give the same reply, so the
// answer does not reveal which ids exist. On success the caller's member record is present, which
// is why handlers may dereference member(request.userId) without a check.
ChatApi::Access ChatApi::memberAccess(const RestRequest& request) {
    Access access;
    Conversation* conv = context_.store.conversation(request.paramId("id"));
    if (!conv || !conv->member(request.userId))
        access.failure =
            RestReply::error(api_codes::kNotFound, QStringLiteral("conversation not found"));
    else
        access.conversation = conv;
    return access;
}

// Someone who is not a member has no role and gets false, so callers need no separate membership
// test before asking.
bool ChatApi::canManage(const Conversation& conv, qint64 userId) const {
    const Member* m = conv.member(userId);
    return m && (m->role == member_role::kOwner || m->role == member_role::kManager);
}

RestReply ChatApi::list(const RestRequest& request) {
    QList<const Conversation*> convs = context_.store.conversationsOf(request.userId);
    // Newest activity first. The sort is stable, so chats with equal times stay in the order the
    // store returned: with times 10:00, 12:00, 12:00 the second comes first, then the third, then
    // the first.
    std::stable_sort(convs.begin(), convs.end(),
                     [this](const Conversation* a, const Conversation* b) {
                         // The comparison must stay strict, because a >= would call equal elements
                         // "less" both ways and break the ordering std::stable_sort requires.
                         return lastActivity(context_.store, *a) > lastActivity(context_.store, *b);
                     });
    const RecordJson json(context_.store);
    QJsonArray list;
    for (const Conversation* conv : convs) list.append(json.conversation(*conv, request.userId));
    return RestReply::ok(list);
}

RestReply ChatApi::create(const RestRequest& request) {
    const auto body = request.jsonObject();
    if (!body) return invalidBody();
    // A missing or non-numeric type reads as 0 and is judged like any other value by the branches
    // below.
    const int type = body->value("type").toInt();
    OrgStore& store = context_.store;
    const RecordJson json(store);
    if (type == conversation_type::kDirect) {
        // JSON numbers are doubles, so ids pass through exactly up to 2^53. A missing field gives
        // 0, which then has to pass the user lookup like any other id.
        const qint64 target = qint64(body->value("target_user_id").toDouble());
        if (!store.user(target) || target == request.userId)
            return RestReply::error(api_codes::kInvalidParams,
                                    QStringLiteral("unknown target user"));
        // Creating a direct chat twice returns the one that exists, so a pair does not get a
        // second conversation here. It becomes visible again for the caller alone; the other
        // side's hidden flag is untouched and no "created" event goes out.
        if (const Conversation* existing = store.findDirect(request.userId, target)) {
            if (Member* me = store.conversation(existing->id)->member(request.userId))
                me->hidden = false;
            return RestReply::ok(json.conversation(*existing, request.userId));
        }
        const Conversation& conv =
            store.addConversation(type, QString(), request.userId, {request.userId, target});
        // The caller learns of the new chat from the reply, so the event goes to the other side
        // only.
        context_.events.conversationUpdated(conv.id, QStringLiteral("created"), {target});
        return RestReply::ok(json.conversation(conv, request.userId));
    }
    if (type == conversation_type::kGroup) {
        const QString name = body->value("name").toString().trimmed();
        // The caller is put in first and repeated ids are dropped: user 5 sending [5, 7, 7] ends
        // with {5, 7}.
        QList<qint64> memberIds{request.userId};
        for (const QJsonValue& id : body->value("member_ids").toArray()) {
            const qint64 userId = qint64(id.toDouble());
            // One unknown id refuses the whole request. Nothing has been stored yet at this point,
            // so there is nothing to undo.
            if (!store.user(userId))
                return RestReply::error(api_codes::kInvalidParams,
                                        QStringLiteral("unknown member"));
            if (!memberIds.contains(userId)) memberIds.append(userId);
        }
        // The list already holds the caller, so a size below 2 means nobody else was named.
        if (name.isEmpty() || memberIds.size() < 2)
            return RestReply::error(api_codes::kInvalidParams,
                                    QStringLiteral("a group needs a name and members"));
        const Conversation& conv = store.addConversation(type, name, request.userId, memberIds);
        QList<qint64> others = conv.memberIds();
        others.removeAll(request.userId);
        context_.events.conversationUpdated(conv.id, QStringLiteral("created"), others);
        return RestReply::ok(json.conversation(conv, request.userId));
    }
    return RestReply::error(api_codes::kInvalidParams,
                            QStringLiteral("unsupported conversation type"));
}

RestReply ChatApi::rename(const RestRequest& request) {
    Access access = memberAccess(request);
    if (!access.conversation) return access.failure;
    const auto body = request.jsonObject();
    if (!body) return invalidBody();
    const QString name = body->value("name").toString().trimmed();
    // The name is tested before the rights, so a plain member who sends a blank name gets
    // kInvalidParams and not kForbidden.
    if (access.conversation->type == conversation_type::kDirect || name.isEmpty())
        return RestReply::error(api_codes::kInvalidParams,
                                QStringLiteral("this conversation cannot take that name"));
    if (!canManage(*access.conversation, request.userId))
        return RestReply::error(api_codes::kForbidden,
                                QStringLiteral("only the owner or a manager may rename"));
    access.conversation->name = name;
    return RestReply::ok();
}

RestReply ChatApi::dissolve(const RestRequest& request) {
    Access access = memberAccess(request);
    if (!access.conversation) return access.failure;
    // Ownership is compared with ownerId and not with the member role, so managers are refused
    // here although canManage() accepts them.
    if (access.conversation->type == conversation_type::kDirect ||
        access.conversation->ownerId != request.userId)
        return RestReply::error(api_codes::kForbidden,
                                QStringLiteral("only the owner may dissolve the group"));
    // The id and the member list are copied first, because the removal invalidates the
    // conversation and the event still needs to know whom to tell.
    const qint64 id = access.conversation->id;
    const QList<qint64> members = access.conversation->memberIds();
    context_.store.removeConversation(id);
    context_.events.conversationUpdated(id, QStringLiteral("dissolved"), members);
    return RestReply::ok();
}

RestReply ChatApi::hideForMe(const RestRequest& request) {
    Access access = memberAccess(request);
    if (!access.conversation) return access.failure;
    // The flag sits on the caller's own member record, so the chat and its messages stay as they
    // are for the others. create() clears it when the caller opens the same direct chat again.
    access.conversation->member(request.userId)->hidden = true;
    return RestReply::ok();
}

RestReply ChatApi::leave(const RestRequest& request) {
    Access access = memberAccess(request);
    if (!access.conversation) return access.failure;
    Conversation& conv = *access.conversation;
    if (conv.type == conversation_type::kDirect)
        return RestReply::error(api_codes::kInvalidParams,
                                QStringLiteral("a direct chat cannot be left"));
    // Refusing the owner here keeps ownerId pointing at someone who is still in the group.
    if (conv.ownerId == request.userId)
        return RestReply::error(api_codes::kForbidden,
                                QStringLiteral("the owner dissolves the group instead"));
    // The event side takes the member out as well as announcing it, so nothing is removed here.
    // The text starts with a space because the user's name is put directly in front of it.
    context_.events.removeMember(conv.id, request.userId, QStringLiteral(" left the group"));
    return RestReply::ok();
}

RestReply ChatApi::members(const RestRequest& request) {
    Access access = memberAccess(request);
    if (!access.conversation) return access.failure;
    const RecordJson json(context_.store);
    QJsonArray list;
    for (const Member& m : access.conversation->members)
        list.append(json.member(*access.conversation, m));
    return RestReply::ok(list);
}

RestReply ChatApi::muteAll(const RestRequest& request) {
    Access access = memberAccess(request);
    if (!access.conversation) return access.failure;
    const auto body = request.jsonObject();
    // A body without the key is refused, since reading it as 0 would silently lift an existing
    // mute.
    if (!body || !body->contains("mute_all")) return invalidBody();
    if (!canManage(*access.conversation, request.userId))
        return RestReply::error(api_codes::kForbidden,
                                QStringLiteral("only the owner or a manager may mute everyone"));
    // Clients may send a number or a boolean. toInt() gives 0 for true and toBool() gives false
    // for 1, so both are asked: 1 and true switch it on, 0 and false switch it off.
    // ChatEvents::onSend() applies the flag.
    access.conversation->muteAll =
        body->value("mute_all").toInt() != 0 || body->value("mute_all").toBool();
    return RestReply::ok();
}

RestReply ChatApi::messages(const RestRequest& request) {
    Access access = memberAccess(request);
    if (!access.conversation) return access.failure;
    MessageQuery query;
    // Absent paging parameters fall back to the first page and the default size, while the two id
    // bounds stay empty optionals so that the store can tell "not given" from a real id.
    query.page = int(request.queryInt("page").value_or(1));
    query.pageSize = int(request.queryInt("page_size").value_or(kDefaultMessagesPageSize));
    query.beforeId = request.queryInt("before_id");
    query.afterId = request.queryInt("after_id");
    const MessagePage page = context_.store.page(access.conversation->id, query);
    const RecordJson json(context_.store);
    QJsonArray list;
    for (const Message& m : page.list) list.append(json.message(m));
    return RestReply::ok(
        QJsonObject{{"list", list}, {"total", page.total}, {"has_more", page.hasMore}});
}

// The path id names a message, so memberAccess() does not fit. The conversation is found through
// the message, and a missing message and a foreign one again give the same reply.
RestReply ChatApi::deleteMessage(const RestRequest& request) {
    const Message* message = context_.store.message(request.paramId("id"));
    const Conversation* conv =
        message ? context_.store.conversation(message->conversationId) : nullptr;
    if (!message || !conv || !conv->member(request.userId))
        return RestReply::error(api_codes::kNotFound, QStringLiteral("message not found"));
    if (message->senderId != request.userId && !canManage(*conv, request.userId))
        return RestReply::error(api_codes::kForbidden,
                                QStringLiteral("you cannot delete this message"));
    // message points at the stored record that is about to be erased, so both ids are taken before
    // that.
    const qint64 id = message->id;
    const qint64 conversationId = conv->id;
    context_.store.eraseMessage(id);
    context_.events.messageDeleted(id, conversationId, conv->memberIds());
    return RestReply::ok();
}

// Unlike deletion this keeps the record and stamps it with a time. Managers have no special right
// here: the sender alone may revoke.
RestReply ChatApi::revokeMessage(const RestRequest& request) {
    Message* message = context_.store.message(request.paramId("id"));
    const Conversation* conv =
        message ? context_.store.conversation(message->conversationId) : nullptr;
    if (!message || !conv || !conv->member(request.userId))
        return RestReply::error(api_codes::kNotFound, QStringLiteral("message not found"));
    if (message->senderId != request.userId)
        return RestReply::error(api_codes::kForbidden,
                                QStringLiteral("only the sender may revoke a message"));
    // Repeating a revoke succeeds without a second push. The test stands before the window check,
    // so a retry still succeeds when the two minutes have passed meanwhile.
    if (message->isRevoked()) return RestReply::ok();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The limit itself is still allowed: a difference of 120 seconds passes, 121 is refused.
    if (message->createdAt.secsTo(now) > kRevokeWindowSeconds)
        return RestReply::error(api_codes::kRevokeWindowPassed,
                                QStringLiteral("messages older than 2 minutes cannot be revoked"));
    message->revokedAt = now;
    context_.events.messageRevoked(*message);
    return RestReply::ok();
}

}  // namespace testserver
