/*
 * Runs one call at a time as a state machine held in CallState. The caller goes from calling
 * straight to active, the callee from ringing through connecting to active, and both pass through
 * ended back to idle. User actions and WebSocket events check the phase, and mostly the call id,
 * before they change the state or end the call through endLocal(). The media room is joined in a
 * coroutine, so code after a wait first checks that the controller still lives and the call is the
 * same. Answers to invitations are paired with them by order alone, through pendingInvites_.
 */
#include "features/call/providers/call_controller.h"

#include <QDebug>
#include <QJsonValue>
#include <algorithm>
#include <exception>
#include <iterator>

#include "core/i18n/err_message.h"
#include "core/i18n/i18n.h"
#include "core/network/ws_client.h"
#include "core/notification/notification_service.h"
#include "core/router/app_router.h"
#include "core/router/route_guard.h"
#include "core/settings/device_settings.h"
#include "engine/media/local_participant.h"
#include "engine/media/media_engine.h"
#include "engine/media/media_error.h"
#include "engine/media/media_room.h"
#include "engine/state/provider_container.h"
#include "features/meeting/providers/meeting_presence.h"
#include "features/meeting/services/media_room_address.h"
#include "shared/models/json_fields.h"

namespace app {

namespace {

using engine::media::MediaRoom;

QString text(const char* key) {
    return app::tr(QLatin1String(key));
}

void log(const QString& line) {
    qDebug().noquote() << QStringLiteral("[Call] ") + line;
}

// Numbers as any JSON number cut to an integer; a member of another kind fails the handler.
qint64 readInt(const QJsonObject& data, const char* key, qint64 fallback = 0) {
    return json_fields::readInt(data, QLatin1String(key), fallback);
}

QString readText(const QJsonObject& data, const char* key) {
    return json_fields::readText(data, QLatin1String(key));
}

// The lambdas keep plain pointers, so the container, the socket client and the meeting presence
// must outlive the links. The router is read only when a page is pushed, not when the controller
// is built. Members left empty here are filled by withDefaults().
CallController::Links runLinks(engine::ProviderContainer& container) {
    engine::ProviderContainer* c = &container;
    WsClient* ws = &container.read(wsClientProvider);
    MeetingPresence* meetings = &container.read(meetingPresenceProvider);
    return {
        .send = [ws](const QString& event,
                     const QJsonObject& data) { return ws->send(event, data); },
        .on = [ws](const QString& event, const WsHandlerId& h) { ws->on(event, h); },
        .off = [ws](const QString& event, const WsHandlerId& h) { ws->off(event, h); },
        // Nothing waits for the call page to close.
        .openCallPage = [c] { c->read(routerProvider).push(QLatin1String(locations::kCall)); },
        .setCallLive = [meetings](bool live) { meetings->setCallLive(live); },
    };
}

// Fills the empty members that the controller calls without a null check. A missing send reports
// false, which reads as no connection: startCall() then ends the call with the network text.
CallController::Links withDefaults(CallController::Links links) {
    if (!links.send) links.send = [](const QString&, const QJsonObject&) { return false; };
    if (!links.on) links.on = [](const QString&, const WsHandlerId&) {};
    if (!links.off) links.off = [](const QString&, const WsHandlerId&) {};
    if (!links.openCallPage) links.openCallPage = [] {};
    if (!links.notifyIncomingCall)
        links.notifyIncomingCall = [](const QString& body, const QString& title) {
            NotificationService::instance().onIncomingCall(body, title);
        };
    if (!links.cancelIncomingCall)
        links.cancelIncomingCall = [] { NotificationService::instance().cancelIncomingCall(); };
    if (!links.inBackground)
        links.inBackground = [] { return NotificationService::instance().inBackground; };
    if (!links.bringToFront)
        links.bringToFront = [] { NotificationService::instance().bringToFront(); };
    if (!links.createRoom)
        links.createRoom = []() -> std::shared_ptr<MediaRoom> {
            const auto engine = engine::media::MediaEngine::instance();
            if (!engine) throw engine::media::MediaError(QStringLiteral("no media engine"));
            // The options are read for each new room, so a changed setting counts from the next
            // room on.
            return engine->createRoom(DeviceSettings::instance().roomOptions());
        };
    if (!links.applyMicInput)
        links.applyMicInput = []() -> QCoro::Task<void> {
            return DeviceSettings::instance().applyMicInput();
        };
    if (!links.normalizeUrl)
        links.normalizeUrl = [](const QString& url) { return normalizeMediaRoomAddress(url); };
    // Timers are started through this pointer without a check, so it must not stay empty.
    if (!links.clock) links.clock = CallClock::system();
    return links;
}

}  // namespace

const engine::Provider<CallController> callControllerProvider{
    [](engine::Ref& ref) { return std::make_shared<CallController>(ref); },
    {.name = QStringLiteral("callController")}};

CallController::CallController(engine::Ref& ref) : CallController(runLinks(ref.container())) {}

// links_ is declared before media_ and ring_ and is therefore initialised first: both must read
// the completed links_, because the argument has been moved from. Subscribing comes last, when the
// state and the members that the handlers use exist.
CallController::CallController(Links links)
    : StateNotifier(CallState::idle()),
      links_(withDefaults(std::move(links))),
      media_({.createRoom = links_.createRoom,
              .applyMicInput = links_.applyMicInput,
              .normalizeUrl = links_.normalizeUrl,
              .clock = links_.clock,
              .setLive = links_.setCallLive}),
      ring_(links_.ring, links_.clock) {
    subscribeWs();
}

// The handlers capture this, so they are taken off the socket before anything is torn down. No
// message is sent and no state is set here; giving up a live call properly is the work of
// endForSession(), which has to come first. Coroutines still waiting find life_ expired and stop.
CallController::~CallController() {
    unsubscribeWs();
    teardownMedia();
}

// ---- Signalling ---------------------------------------------------------------------------------

void CallController::subscribeWs() {
    // Each handler is kept in wsHandlers_ under a shared pointer, so that unsubscribeWs() can give
    // off() the very id that on() received.
    const auto add = [this](const char* event, WsHandler handler) {
        wsHandlers_.emplace_back(QLatin1String(event),
                                 std::make_shared<const WsHandler>(std::move(handler)));
    };
    add("call.invite.ack", [this](const QJsonObject& d) { onInviteAck(d); });
    add("call.invited", [this](const QJsonObject& d) { onInvited(d); });
    add("call.accept.ack", [this](const QJsonObject& d) { onAcceptAck(d); });
    add("call.accepted", [this](const QJsonObject& d) { onAccepted(d); });
    add("call.rejected", [this](const QJsonObject& d) { onRejected(d); });
    add("call.cancelled", [this](const QJsonObject& d) { onCancelled(d); });
    add("call.ended", [this](const QJsonObject& d) { onEnded(d); });
    add("call.busy", [this](const QJsonObject&) { onBusy(); });
    add("error", [this](const QJsonObject& d) { onError(d); });
    add(WsClient::kReconnectedEvent, [this](const QJsonObject&) { onWsReconnected(); });
    for (const auto& [event, handler] : wsHandlers_) links_.on(event, handler);
}

void CallController::unsubscribeWs() {
    for (const auto& [event, handler] : wsHandlers_) links_.off(event, handler);
    wsHandlers_.clear();
}

// The result matters for an invitation and an accept, without which the call cannot go on. The
// messages that leave a call ignore it, since this side ends the call in either case.
bool CallController::send(const char* event, const QJsonObject& data) {
    return links_.send(QLatin1String(event), data);
}

bool CallController::isForThisCall(const QJsonObject& data) const {
    // An event without an id, or for a call not yet numbered, is nobody's.
    if (!data.contains(QLatin1String("call_id"))) return false;
    const qint64 id = readInt(data, "call_id");
    return id != 0 && id == state().callId;
}

// Each invite ack, busy or answering error takes the front entry, so the order must match the
// order of sending. A cancelled invitation stays queued to absorb its own answer. Example: A is
// placed and cancelled before its ack, then B is placed. The queue holds A (cancelled) and B; the
// first ack takes A and sends the cancel, the second gives B its number.
bool CallController::takePendingInvite(PendingInvite& invite) {
    if (pendingInvites_.empty()) return false;
    invite = pendingInvites_.front();
    pendingInvites_.pop_front();
    return true;
}

void CallController::startCall(const QString& peerAvatarUrl, qint64 peerUserId,
                               const QString& peerName, int callType) {
    if (isLivePhase(state().phase)) return;
    // A call that just ended is forgotten at once, so its timer cannot reset this one.
    cancelEndTimer();
    setState(CallState::outgoing(
        CallPeer{.userId = peerUserId, .name = peerName, .avatarUrl = peerAvatarUrl}, callType));
    openCallPage();
    // Comes after the state is set, because the delayed ring checks that the phase is still
    // calling.
    scheduleRing(CallPhase::calling);
    const QJsonObject invite{{QStringLiteral("callee_id"), peerUserId},
                             {QStringLiteral("type"), callType}};
    // An invitation is queued only if it was sent: an entry for an unsent one would take the
    // answer meant for the next. On failure endLocal() also drops the ring delay started above.
    if (send(kInviteEvent, invite))
        pendingInvites_.push_back({});
    else
        endLocal(text("call.networkUnavailableRetry"));
}

// Silences the invitation, waits for the permission step, then moves to connecting and tells the
// server. The phase changes before the accept is sent because onAcceptAck() ignores an ack in any
// other phase.
QCoro::Task<void> CallController::accept() {
    if (state().phase != CallPhase::ringing || state().callId == 0) co_return;
    std::weak_ptr<Life> alive = life_;
    const qint64 callId = state().callId;
    stopRing();
    links_.cancelIncomingCall();
    co_await requestMicPermission();
    if (alive.expired()) co_return;
    // The id is compared as well as the phase: during the wait this call may have ended and
    // another invitation may have begun to ring.
    if (state().phase != CallPhase::ringing || state().callId != callId) co_return;
    setState(state().copyWith({.phase = CallPhase::connecting}));
    // Covers both a missing accept ack and a slow join of the media room; activate() and every
    // ending drop it.
    startConnectWatchdog();
    if (!send(kAcceptEvent, {{QStringLiteral("call_id"), callId}}))
        endLocal(text("call.networkUnavailable"));
}

void CallController::reject() {
    if (state().phase != CallPhase::ringing) return;
    stopRing();
    links_.cancelIncomingCall();
    // Sent while the state still describes the ringing call; endLocal() changes it next.
    send(kRejectEvent, {{QStringLiteral("call_id"), state().callId}});
    endLocal(text("call.rejected"));
}

void CallController::cancel() {
    if (state().phase != CallPhase::calling) return;
    // A cancel message needs an id. Without one the mark goes on the newest entry, which is this
    // call's: startCall() appends at the back and refuses while another call is live.
    if (state().callId != 0) {
        send(kCancelEvent, {{QStringLiteral("call_id"), state().callId}});
    } else if (!pendingInvites_.empty()) {
        // The server has not numbered the call yet: it is cancelled when the number arrives.
        pendingInvites_.back().cancelled = true;
    }
    endLocal(text("call.cancelled"));
}

// Picks the message that the phase calls for: cancel while calling, reject while ringing, hangup
// once accepted. In any other phase nothing is sent or changed.
void CallController::hangup() {
    switch (state().phase) {
        case CallPhase::calling:
            cancel();
            return;
        case CallPhase::ringing:
            reject();
            return;
        case CallPhase::connecting:
        case CallPhase::active:
            send(kHangupEvent, {{QStringLiteral("call_id"), state().callId}});
            // With an empty reason endLocal() supplies the general end text for an active call; a
            // connecting one ends without text.
            endLocal(QString());
            return;
        default:
            return;
    }
}

// All members are read before the queue is touched, so an ack with a member of the wrong kind
// fails here and changes neither the queue nor the state.
void CallController::onInviteAck(const QJsonObject& data) {
    const qint64 callId = readInt(data, "call_id");
    const qint64 conversationId = readInt(data, "conversation_id");
    const QString url = readText(data, "livekit_url");
    const QString token = readText(data, "livekit_token");
    const std::optional<QJsonObject> callee =
        json_fields::readObject(data, QStringLiteral("callee"));
    const std::optional<CallPeer> peer =
        callee ? std::optional<CallPeer>(CallPeer::fromJson(*callee)) : std::nullopt;

    PendingInvite invite;
    if (!takePendingInvite(invite)) {
        // Not an answer to an invitation of ours (or a repeated one).
        return;
    }
    // The user gave up before the call had an id. Now it can be named and cancelled, and returning
    // keeps its number away from a newer call that may be waiting for its own.
    if (invite.cancelled) {
        if (callId != 0) send(kCancelEvent, {{QStringLiteral("call_id"), callId}});
        return;
    }
    if (state().phase != CallPhase::calling || state().callId != 0) return;
    // The peer given to startCall() stays when the ack names no callee. The join below passes
    // false for autoActivate, since the caller becomes active only when onAccepted() reports the
    // answer.
    setState(state().copyWith({.callId = callId,
                               .conversationId = conversationId,
                               .peer = peer ? peer : state().peer,
                               .livekitUrl = url,
                               .livekitToken = token}));
    // The caller joins the media room while the peer still rings.
    if (!token.isEmpty()) connectRoom(url, token, false);
}

void CallController::onInvited(const QJsonObject& data) {
    // Read whole first: an invitation that is malformed or names no caller ends no call.
    const std::optional<QJsonObject> caller =
        json_fields::readObject(data, QStringLiteral("caller"));
    if (!caller) return;
    const CallPeer peer = CallPeer::fromJson(*caller);
    const qint64 callId = readInt(data, "call_id");
    const qint64 conversationId = readInt(data, "conversation_id");
    const int callType = int(readInt(data, "type", call_type::kAudio));
    if (sessionEnding_) return;
    // While the call page is open the running call wins and the invitation is dropped. With the
    // page closed the running call is given up, its server told, and the new one takes its place.
    if (isLivePhase(state().phase)) {
        if (pageOpen_) return;
        endLocal(text("call.interrupted"), /*tellServer*/ true);
    }
    // The timer may be running from the endLocal() above or from a call that ended less than 1.6
    // seconds ago.
    cancelEndTimer();
    setState(CallState::fresh(CallPhase::ringing, false, callId, conversationId, callType, peer));
    // The state is set before the page opens and the ring is scheduled, because both look at the
    // phase.
    openCallPage();
    if (links_.inBackground()) links_.bringToFront();
    scheduleRing(CallPhase::ringing);
    links_.notifyIncomingCall(
        text(callType == call_type::kVideo ? "call.inviteVideo" : "call.inviteAudio"), peer.name);
}

// The server's reply to accept(), bringing the address and token of the media room. An ack that
// comes after the call timed out or ended finds another phase and is ignored.
void CallController::onAcceptAck(const QJsonObject& data) {
    if (state().phase != CallPhase::connecting || !isForThisCall(data)) return;
    const QString url = readText(data, "livekit_url");
    const QString token = readText(data, "livekit_token");
    setState(state().copyWith({.livekitUrl = url, .livekitToken = token}));
    if (token.isEmpty()) {
        // Without a media room the call cannot go on: the peer must stop waiting too.
        endLocal(text("call.connectFailed"), true);
        return;
    }
    // The callee has already answered, so joining the room is the last step and makes the call
    // active.
    connectRoom(url, token, true);
}

void CallController::onAccepted(const QJsonObject& data) {
    if (!isForThisCall(data)) return;
    // A callee who accepted on this device is already connecting, so the event matches neither
    // branch and the call goes on.
    if (!state().isCaller && state().phase == CallPhase::ringing) {
        // Answered elsewhere: the invitation stops ringing here.
        stopRing();
        links_.cancelIncomingCall();
        endLocal(QString());
    } else if (state().isCaller && state().phase == CallPhase::calling) {
        stopRing();
        // The peer's answer alone makes the caller active, even if its own room is still being
        // joined; connectRoom() then adds the room to the running call.
        activate();
    }
}

void CallController::onRejected(const QJsonObject& data) {
    if (isForThisCall(data)) endLocal(text("call.peerRejected"));
}

void CallController::onCancelled(const QJsonObject& data) {
    if (isForThisCall(data)) endLocal(text("call.peerCancelled"));
}

void CallController::onEnded(const QJsonObject& data) {
    // Once the call is over here the event is ignored, so the end text already shown stays.
    if (!isLivePhase(state().phase) || !isForThisCall(data)) return;
    // Only timeout and offline have texts of their own; any other reason gets the general one.
    const QString reason = readText(data, "reason");
    if (reason == QLatin1String("timeout"))
        endLocal(text("call.noAnswer"));
    else if (reason == QLatin1String("offline"))
        endLocal(text(state().isCaller ? "call.peerNotOnline" : "call.peerOffline"));
    else
        endLocal(text("call.ended"));
}

void CallController::onBusy() {
    // The answer to our oldest invitation; one we cancelled meanwhile has nothing left to end.
    PendingInvite invite;
    if (!takePendingInvite(invite) || invite.cancelled) return;
    // A call that already has its number is past the point where busy could answer it.
    if (state().phase == CallPhase::calling && state().callId == 0) endLocal(text("call.peerBusy"));
}

// The code must lie in the call range and not be among the numbered-call refusals. So 50001 gives
// true, 50003 gives false because it is listed, and 50011 gives false because it is out of range.
bool CallController::answersInvitation(int code) {
    if (code < kFirstCallError || code > kLastCallError) return false;
    return std::find(std::begin(kNumberedCallErrors), std::end(kNumberedCallErrors), code) ==
           std::end(kNumberedCallErrors);
}

void CallController::onError(const QJsonObject& data) {
    // A missing code reads as 0, which lies outside the call range and is ignored.
    const int code = int(readInt(data, "code"));
    // A refusal of a cancel or hang-up of an earlier call (the server answers late ones so) is
    // not the answer to an invitation, and must not end the call placed since.
    if (!answersInvitation(code)) return;
    // Kept optional so that errMessage() can tell an absent message from an empty one.
    const std::optional<QString> message = data.contains(QLatin1String("message"))
                                               ? std::optional<QString>(readText(data, "message"))
                                               : std::nullopt;
    // A refused invitation: the error answers it, and ends only the call it belongs to, while that
    // still waits for its number. An error while ringing changes nothing.
    PendingInvite invite;
    if (!takePendingInvite(invite) || invite.cancelled) return;
    if (state().phase == CallPhase::calling && state().callId == 0)
        endLocal(errMessage(code, message));
}

void CallController::onWsReconnected() {
    // Answers to invitations sent on the old connection will not come.
    pendingInvites_.clear();
    // The queue was cleared first, so a call still without a number ends here with no message,
    // while a numbered one is cancelled or hung up over the new connection.
    if (!isLivePhase(state().phase)) return;
    endLocal(text("call.networkFluctuation"), true);
}

// ---- Ending -------------------------------------------------------------------------------------

void CallController::tellServerEnded() {
    // Depends on the phase, so it must run before the state changes. Calling with id 7 sends a
    // cancel for 7; calling without an id marks the queued invitation instead; any other live
    // phase with an id sends a hangup.
    const CallState s = state();
    if (s.phase == CallPhase::calling) {
        if (s.callId != 0)
            send(kCancelEvent, {{QStringLiteral("call_id"), s.callId}});
        else if (!pendingInvites_.empty())
            pendingInvites_.back().cancelled = true;
    } else if (isLivePhase(s.phase) && s.callId != 0) {
        send(kHangupEvent, {{QStringLiteral("call_id"), s.callId}});
    }
}

void CallController::endForSession() {
    // Raised before the state changes, so that whoever reacts to the change to idle below already
    // sees the new count.
    ++sessionEnds_;
    // No invitation rings while the rest of the session ends; the next session has a controller
    // of its own.
    sessionEnding_ = true;
    // An invitation still ringing here is turned down, as hanging it up would.
    if (state().phase == CallPhase::ringing && state().callId != 0)
        send(kRejectEvent, {{QStringLiteral("call_id"), state().callId}});
    else if (isLivePhase(state().phase))
        tellServerEnded();
    // Answers to this session's invitations are of no use to the next one.
    pendingInvites_.clear();
    // From here on the cleanup matches endLocal(), but the state goes straight to idle: there is
    // no end text and no hold timer that could fire later.
    stopRing();
    ringDelay_.reset();
    cancelConnectWatchdog();
    cancelEndTimer();
    links_.cancelIncomingCall();
    teardownMedia();
    if (state().phase != CallPhase::idle) setState(CallState::idle());
}

// The order matters: the server is told while the phase and id are still those of the live call,
// then sound, timers and media stop, and only then does the state become ended. Listeners thus see
// the end after the media has been closed.
void CallController::endLocal(const QString& reason, bool tellServer) {
    if (tellServer) tellServerEnded();
    stopRing();
    ringDelay_.reset();
    cancelConnectWatchdog();
    links_.cancelIncomingCall();
    teardownMedia();
    QString why = reason;
    // Only an active call gets a text in place of an empty reason. An invitation answered
    // elsewhere passes an empty one too, but is still ringing and so ends silently.
    if (why.isEmpty() && state().phase == CallPhase::active) why = text("call.ended");
    setState(state().ended(why));
    startEndTimer();
}

// Assigning the new timer replaces one still running, so the hold counts from the latest end. The
// phase is checked when it fires, since a new call may have taken over the state.
void CallController::startEndTimer() {
    endTimer_ = links_.clock->start(kEndedHold, false, [this] {
        endTimer_.reset();
        if (state().phase == CallPhase::ended) setState(CallState::idle());
    });
}

// Only the callee's side needs this, as the caller never enters connecting. When 20 seconds pass
// without activation, the server gets a hangup so that the peer stops waiting, and the call ends
// with the timeout text.
void CallController::startConnectWatchdog() {
    connectWatchdog_ = links_.clock->start(kConnectWatchdog, false, [this] {
        connectWatchdog_.reset();
        if (state().phase != CallPhase::connecting) return;
        send(kHangupEvent, {{QStringLiteral("call_id"), state().callId}});
        endLocal(text("call.connectTimeout"));
    });
}

// Holds the sound back for half a second, so a call that is refused, cancelled or answered at once
// stays silent. The phase given here selects the ring and must still hold when the delay is over.
void CallController::scheduleRing(CallPhase phase) {
    ringDelay_ = links_.clock->start(kRingDelay, false, [this, phase] {
        ringDelay_.reset();
        if (state().phase != phase) return;
        if (phase == CallPhase::calling)
            startRing();
        else
            startIncomingRing();
    });
}

void CallController::openCallPage() {
    const CallPhase phase = state().phase;
    // Callers set the state first, so the phase here is that of the new call. A page already open
    // follows the state, and pushing again would stack a second one.
    if (pageOpen_ && (isLivePhase(phase) || phase == CallPhase::ended)) return;
    // Set before the push and taken back if it throws, so that the next call tries again. The call
    // itself goes on without its page.
    pageOpen_ = true;
    try {
        links_.openCallPage();
    } catch (const std::exception& e) {
        log(QStringLiteral("打开通话页失败: ") + QString::fromUtf8(e.what()));
        pageOpen_ = false;
    }
}

// ---- Media --------------------------------------------------------------------------------------

QCoro::Task<bool> CallController::requestMicPermission() {
    co_return true;
}

// Joins the media room and puts it in the state. The strings are taken by value because the
// coroutine outlives the callers' local ones once it suspends. The call id is noted before the
// first wait, and every later step is measured against it.
QCoro::Task<void> CallController::connectRoom(QString url, QString token, bool autoActivate) {
    std::weak_ptr<Life> alive = life_;
    const qint64 callId = state().callId;
    const bool video = state().isVideo();
    // Reads the controller's state, so it may be called only after alive has been checked; the
    // conditions below keep that order.
    const auto stillThisCall = [this, callId] {
        return state().callId == callId && isLivePhase(state().phase);
    };

    co_await requestMicPermission();
    if (video) co_await requestMicPermission();  // the camera's
    if (alive.expired() || !stillThisCall()) co_return;

    try {
        auto attach = [this, callId](MediaRoom& r) { attachRoomEvents(r, callId); };
        auto joining = media_.join(url, token, video, std::move(attach));
        const std::shared_ptr<MediaRoom> room = co_await std::move(joining);
        // Null: the call ended meanwhile, and its media with it.
        if (alive.expired() || !room) co_return;
        if (!stillThisCall()) {
            media_.close();
            co_return;
        }
        // Camera and speaker start on for a video call and off for an audio call.
        setState(state().copyWith({.micEnabled = true,
                                   .camEnabled = video,
                                   .speakerOn = video,
                                   .room = room,
                                   .roomVersion = state().roomVersion + 1}));
        if (autoActivate && state().phase == CallPhase::connecting) activate();
    } catch (const std::exception& e) {
        // Logging uses nothing of the controller, so it may come before the check that the
        // controller still exists.
        log(QStringLiteral("LiveKit 连接失败: ") + QString::fromUtf8(e.what()));
        if (alive.expired() || !stillThisCall()) co_return;
        // The server is told before the local end, so that the peer does not wait for media that
        // will not come. A failure that belongs to a call already over is only logged.
        send(kHangupEvent, {{QStringLiteral("call_id"), callId}});
        endLocal(text("call.mediaConnectFailed"));
    }
}

void CallController::attachRoomEvents(MediaRoom& room, qint64 callId) {
    // Takes whatever arguments the signals carry, as only the fact of a change counts. The room is
    // the context object of each connection, so Qt drops them with the room and not with the
    // controller.
    const auto bump = [this, callId, alive = std::weak_ptr<Life>(life_)](auto&&...) {
        if (!alive.expired()) bumpRoom(callId);
    };
    // The room lives past this controller only inside a disconnect; the guard covers that.
    QObject::connect(&room, &MediaRoom::trackSubscribed, &room, bump);
    QObject::connect(&room, &MediaRoom::trackUnsubscribed, &room, bump);
    QObject::connect(&room, &MediaRoom::participantConnected, &room, bump);
    QObject::connect(&room, &MediaRoom::participantDisconnected, &room, bump);
    QObject::connect(&room, &MediaRoom::localTrackPublished, &room, bump);
    QObject::connect(&room, &MediaRoom::localTrackUnpublished, &room, bump);
}

// Tracks and participants change inside the same room object, which leaves the pointer in the
// state equal. Raising the counter, say from 3 to 4, makes the change visible in the state. The id
// check stops late signals from an earlier call's room.
void CallController::bumpRoom(qint64 callId) {
    if (callId != state().callId || !isLivePhase(state().phase)) return;
    setState(state().copyWith({.roomVersion = state().roomVersion + 1}));
}

void CallController::activate() {
    // A second activation must not set the elapsed time back to zero.
    if (state().phase == CallPhase::active) return;
    cancelConnectWatchdog();
    stopRing();
    setState(state().copyWith({.phase = CallPhase::active, .elapsedSeconds = 0}));
    // A repeating timer, unlike the others here. The duration is a count of its ticks, so 65 ticks
    // give 65 seconds; teardownMedia() drops it.
    ticker_ = links_.clock->start(kTick, true, [this] {
        if (state().phase == CallPhase::active)
            setState(state().copyWith({.elapsedSeconds = state().elapsedSeconds + 1}));
    });
}

// The state follows the device: it changes only after the switch has succeeded. Holding the room
// in a local pointer keeps it alive through the wait and shows whether the call still uses the
// same one afterwards.
QCoro::Task<void> CallController::toggleMic() {
    if (!media_.room() || state().phase != CallPhase::active) co_return;
    std::weak_ptr<Life> alive = life_;
    const std::shared_ptr<MediaRoom> room = media_.room();
    const bool on = !state().micEnabled;
    try {
        co_await media_.setMicrophone(on);
        if (alive.expired() || media_.room() != room) co_return;
        setState(state().copyWith({.micEnabled = on}));
    } catch (const std::exception& e) {
        log(QStringLiteral("microphone switch failed: ") + QString::fromUtf8(e.what()));
        // If the call ended or changed rooms during the wait, the failure no longer concerns what
        // is on screen and no notice is set.
        if (alive.expired() || media_.room() != room) co_return;
        // Asks the participant for the real setting instead of assuming that the old one still
        // holds after a failed switch.
        setState(state().copyWith({.micEnabled = room->localParticipant()->isMicrophoneEnabled(),
                                   .notice = text(on ? "call.micOnFailed" : "call.micOffFailed")}));
    }
}

// Follows the same steps as toggleMic(), with one more condition: an audio call returns before the
// camera is touched.
QCoro::Task<void> CallController::toggleCam() {
    if (!media_.room() || state().phase != CallPhase::active || !state().isVideo()) co_return;
    std::weak_ptr<Life> alive = life_;
    const std::shared_ptr<MediaRoom> room = media_.room();
    const bool on = !state().camEnabled;
    try {
        co_await media_.setCamera(on);
        if (alive.expired() || media_.room() != room) co_return;
        setState(state().copyWith({.camEnabled = on}));
    } catch (const std::exception& e) {
        log(QStringLiteral("camera switch failed: ") + QString::fromUtf8(e.what()));
        if (alive.expired() || media_.room() != room) co_return;
        setState(state().copyWith({.camEnabled = room->localParticipant()->isCameraEnabled(),
                                   .notice = text(on ? "call.camOnFailed" : "call.camOffFailed")}));
    }
}

QCoro::Task<void> CallController::toggleSpeaker() {
    co_return;
}

// Shared by endLocal(), endForSession() and the destructor, so it sets no state. It also runs when
// no room was ever joined, for example after a rejected invitation, and media_.close() has to
// accept that.
void CallController::teardownMedia() {
    ticker_.reset();
    cancelConnectWatchdog();
    stopRing();
    media_.close();
}

// ---- Ring ---------------------------------------------------------------------------------------

void CallController::startRing() {
    // The predicate tells ring_ whether the call still waits for its answer. It captures this,
    // which holds because ring_ is a member of the controller.
    ring_.play(CallRing::kOutgoingInterval, CallRing::outgoingCandidates(),
               [this] { return state().phase == CallPhase::calling; });
}

void CallController::startIncomingRing() {
    ring_.play(CallRing::kIncomingInterval, CallRing::incomingCandidates(),
               [this] { return state().phase == CallPhase::ringing; });
}

void CallController::stopRing() {
    // Also reached when no sound has started, for instance within the ring delay, so stopping an
    // idle ring must be harmless.
    ring_.stop();
}

}  // namespace app
