/*
 * Runs the signalling of one-to-one calls between users connected to a hub. An invite creates a
 * call record with a ring timer, and the record stays in calls_ until a cancel, reject, hangup,
 * timeout or lost connection removes it; an accept only marks it answered and stops the timer.
 * Requests about an existing call pass through callFor, which checks that the call exists and the
 * user belongs to it. Replies and notices leave through send, which can hold them back until
 * releaseHeldAnswers.
 */
#include "call_events.h"

#include "media_token.h"
#include "org_store.h"
#include "ws_hub.h"

namespace testserver {

namespace {

// A missing or non-numeric field gives 0. The value passes through a double, so integers are exact
// only up to 2^53.
qint64 intOf(const QJsonObject& data, const char* key) {
    return qint64(data.value(QLatin1String(key)).toDouble());
}

}  // namespace

CallEvents::CallEvents(OrgStore& store, WsHub& hub, const MediaRoomSettings& media, QObject* parent)
    : QObject(parent), store_(store), hub_(hub), media_(media) {}

CallEvents::~CallEvents() = default;

QString CallEvents::roomName(qint64 callId) {
    return QStringLiteral("call-%1").arg(callId);
}

// Unknown events are dropped without a reply. A missing call_id becomes 0, which callFor answers
// with kNoSuchCall.
void CallEvents::handleFrame(qint64 userId, const QString& event, const QJsonObject& data) {
    if (!event.startsWith(QLatin1String("call."))) return;
    const qint64 callId = intOf(data, "call_id");
    if (event == QLatin1String("call.invite"))
        onInvite(userId, data);
    else if (event == QLatin1String("call.cancel"))
        onCancel(userId, callId);
    else if (event == QLatin1String("call.reject"))
        onReject(userId, callId);
    else if (event == QLatin1String("call.accept"))
        onAccept(userId, callId);
    else if (event == QLatin1String("call.hangup"))
        onHangup(userId, callId);
}

void CallEvents::onInvite(qint64 userId, const QJsonObject& data) {
    const qint64 calleeId = intOf(data, "callee_id");
    // Type 1 is the default only when the field is absent; a non-numeric type reads as 0 and is
    // refused below.
    const int type = data.contains(QLatin1String("type")) ? int(intOf(data, "type")) : 1;
    if (calleeId == userId)
        return sendError(userId, kCallingYourself, QStringLiteral("cannot call yourself"));
    if (type != 1 && type != 2)
        return sendError(userId, kUnsupportedType, QStringLiteral("unsupported call type"));
    if (!store_.user(calleeId) || hub_.connectionCount(calleeId) == 0)
        return sendError(userId, kPeerOffline, QStringLiteral("peer offline"));
    // A ringing call counts as well as an answered one, so neither side can be in two calls at
    // once.
    if (inCall(calleeId) || inCall(userId)) return send(userId, QStringLiteral("call.busy"), {});

    auto call = std::make_shared<Call>();
    call->id = nextCallId_++;
    call->callerId = userId;
    call->calleeId = calleeId;
    call->type = type;
    const Conversation* direct = store_.findDirect(userId, calleeId);
    // 0 tells the clients that the two users have no direct conversation.
    call->conversationId = direct ? direct->id : 0;
    call->ringTimer = std::make_unique<QTimer>();
    call->ringTimer->setSingleShot(true);
    // The timer's closure captures the id, not the shared pointer: the call owns the timer, so a
    // captured pointer would form a cycle and keep the record alive.
    const qint64 id = call->id;
    connect(call->ringTimer.get(), &QTimer::timeout, this, [this, id] {
        // This copy keeps the record readable after finish takes it out of the map.
        const std::shared_ptr<Call> c = calls_.value(id);
        if (!c || c->answered) return;
        const QJsonObject ended{{"call_id", id}, {"reason", "timeout"}};
        finish(id);
        send(c->callerId, QStringLiteral("call.ended"), ended);
        send(c->calleeId, QStringLiteral("call.ended"), ended);
    });
    call->ringTimer->start(ringTimeout_);
    calls_.insert(id, call);

    send(userId, QStringLiteral("call.invite.ack"),
         {{"call_id", id},
          {"conversation_id", call->conversationId},
          {"livekit_url", media_.url},
          {"livekit_token", mediaToken(id, userId)},
          {"callee", person(calleeId)}});
    send(calleeId, QStringLiteral("call.invited"),
         {{"caller", person(userId)},
          {"call_id", id},
          {"conversation_id", call->conversationId},
          {"type", type}});
}

void CallEvents::onCancel(qint64 userId, qint64 callId) {
    Call* call = callFor(userId, callId);
    if (!call) return;
    if (call->callerId != userId || call->answered)
        return sendError(userId, kNotInCall,
                         QStringLiteral("only the caller cancels a ringing call"));
    // Copied first, because call is a raw pointer and finish may destroy the record.
    const qint64 calleeId = call->calleeId;
    finish(callId);
    send(calleeId, QStringLiteral("call.cancelled"), {{"call_id", callId}});
}

void CallEvents::onReject(qint64 userId, qint64 callId) {
    Call* call = callFor(userId, callId);
    if (!call) return;
    if (call->calleeId != userId || call->answered)
        return sendError(userId, kNotInCall,
                         QStringLiteral("only the callee rejects a ringing call"));
    const qint64 callerId = call->callerId;
    finish(callId);
    send(callerId, QStringLiteral("call.rejected"), {{"call_id", callId}});
}

void CallEvents::onAccept(qint64 userId, qint64 callId) {
    Call* call = callFor(userId, callId);
    if (!call) return;
    if (call->calleeId != userId || call->answered)
        return sendError(userId, kNotInCall,
                         QStringLiteral("only the callee accepts a ringing call"));
    call->answered = true;
    // Destroying the timer stops it, so an answered call cannot time out.
    call->ringTimer.reset();
    send(userId, QStringLiteral("call.accept.ack"),
         {{"call_id", callId},
          {"livekit_url", media_.url},
          {"livekit_token", mediaToken(callId, userId)}});
    // Every connection of both: the callee's other devices stop ringing.
    send(call->callerId, QStringLiteral("call.accepted"), {{"call_id", callId}});
    send(userId, QStringLiteral("call.accepted"), {{"call_id", callId}});
}

void CallEvents::onHangup(qint64 userId, qint64 callId) {
    Call* call = callFor(userId, callId);
    if (!call) return;
    // Either side may hang up, also while the call still rings; only the other side is told.
    const qint64 other = call->callerId == userId ? call->calleeId : call->callerId;
    finish(callId);
    send(other, QStringLiteral("call.ended"), {{"call_id", callId}, {"reason", "hangup"}});
}

// Does nothing while the user has another connection, so losing one of several devices does not
// end a call.
void CallEvents::userWentOffline(qint64 userId) {
    if (hub_.connectionCount(userId) > 0) return;
    // A copy of the values, since finish changes the map during the loop; its shared pointers also
    // keep each id valid after removal.
    const QList<std::shared_ptr<Call>> calls = calls_.values();
    for (const std::shared_ptr<Call>& call : calls) {
        if (call->callerId != userId && call->calleeId != userId) continue;
        const qint64 other = call->callerId == userId ? call->calleeId : call->callerId;
        finish(call->id);
        send(other, QStringLiteral("call.ended"), {{"call_id", call->id}, {"reason", "offline"}});
    }
}

// Returns null after sending the error itself, so callers just return. The pointer is not owning
// and is good only until finish.
CallEvents::Call* CallEvents::callFor(qint64 userId, qint64 callId) {
    const std::shared_ptr<Call> call = calls_.value(callId);
    if (!call) {
        // Ids are handed out in rising order, so one below the next was used before. With
        // nextCallId_ at 5, id 3 gives kCallOver, while 0 and 7 give kNoSuchCall.
        sendError(userId, callId < nextCallId_ && callId > 0 ? kCallOver : kNoSuchCall,
                  QStringLiteral("no such call"));
        return nullptr;
    }
    if (call->callerId != userId && call->calleeId != userId) {
        sendError(userId, kNotInCall, QStringLiteral("not part of this call"));
        return nullptr;
    }
    return call.get();
}

bool CallEvents::inCall(qint64 userId) const {
    for (const std::shared_ptr<Call>& call : calls_)
        if (call->callerId == userId || call->calleeId == userId) return true;
    return false;
}

void CallEvents::finish(qint64 callId) {
    calls_.remove(callId);
}

// While answers are held they queue in order, errors included, and nothing reaches the hub.
void CallEvents::send(qint64 userId, const QString& event, const QJsonObject& data) {
    if (holdAnswers_) {
        held_.append({userId, event, data});
        return;
    }
    hub_.sendToUser(userId, event, data);
}

// The flag is cleared and the queue emptied before delivery, so later sends go straight to the hub
// and no held answer goes out twice.
void CallEvents::releaseHeldAnswers() {
    holdAnswers_ = false;
    const auto held = std::exchange(held_, {});
    for (const auto& [userId, event, data] : held) hub_.sendToUser(userId, event, data);
}

void CallEvents::sendError(qint64 userId, int code, const QString& message) {
    send(userId, QStringLiteral("error"), {{"code", code}, {"message", message}});
}

// A user missing from the store is still described, by id alone.
QJsonObject CallEvents::person(qint64 userId) const {
    const User* user = store_.user(userId);
    if (!user) return {{"user_id", userId}};
    return {{"user_id", userId}, {"name", user->name}, {"avatar_url", user->avatarUrl}};
}

// Both sides get the same room but their own identity: for call 12, user 7 joins call-12 as u-7.
// An unknown user gets an empty display name.
QString CallEvents::mediaToken(qint64 callId, qint64 userId) const {
    const User* user = store_.user(userId);
    return mintMediaToken(media_, roomName(callId), QStringLiteral("u-%1").arg(userId),
                          user ? user->name : QString());
}

}  // namespace testserver
