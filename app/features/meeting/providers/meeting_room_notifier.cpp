/*
 * Runs one member's stay in a meeting, from the join to the last clean-up. The constructor queues
 * _join(), which registers with the server, loads the members, acts on the role, connects the
 * media room, listens on the socket and starts the refresh timer. Socket events then pass through
 * MeetingRoomEvents::apply(): its new state is set first, its effects follow. User commands ask
 * the server or the media room first and change the same state once that worked. A coroutine can
 * outlive the notifier, so it checks a QPointer after a wait before touching members. _cleanup()
 * stops the running parts, _dispose() also unregisters the room.
 */
#include "features/meeting/providers/meeting_room_notifier.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <coroutine>
#include <exception>
#include <stdexcept>

#include "core/i18n/err_message.h"
#include "core/i18n/i18n.h"
#include "core/network/api_exception.h"
#include "core/network/failure_message.h"
#include "engine/media/local_participant.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "engine/media/remote_track_publication.h"
#include "engine/state/provider_container.h"
#include "features/im/providers/failure_text.h"
#include "features/meeting/providers/meeting_presence.h"
#include "features/meeting/providers/meeting_room_environment.h"
#include "features/meeting/providers/meeting_room_events.h"
#include "features/meeting/providers/meeting_room_remote.h"
#include "features/meeting/providers/meeting_room_socket.h"
#include "features/meeting/providers/room_clock.h"
#include "features/meeting/services/media_room_fallback.h"
#include "features/meeting/services/meeting_media_options.h"

namespace app {

namespace {

namespace out {
// Names of the events this room sends. They travel with the "meeting_id" of _meetingData(), to
// which single actions add their own fields.
constexpr auto kSubscribe = "meeting.subscribe";
constexpr auto kUnsubscribe = "meeting.unsubscribe";
constexpr auto kMicToggle = "meeting.mic_toggle";
constexpr auto kCamToggle = "meeting.cam_toggle";
constexpr auto kHandRaise = "meeting.hand_raise";
constexpr auto kHandLower = "meeting.hand_lower";
// Sent when the member starts to speak, repeated by a timer while they speak, and sent once by
// keepSpeaking() to answer the countdown.
constexpr auto kSpeakingHeartbeat = "meeting.speaking_heartbeat";
constexpr auto kHandApprove = "meeting.hand_approve";
constexpr auto kMute = "meeting.mute";
constexpr auto kMuteAll = "meeting.mute_all";
constexpr auto kKick = "meeting.kick";
constexpr auto kSigninStart = "meeting.signin_start";
// One event for both directions: the "enable" field says whether the source goes on or off.
constexpr auto kMonitorToggle = "meeting.monitor_toggle";
}  // namespace out

// Events of the server that a reconnect's catch-up applies as if they had arrived.
namespace in {
constexpr auto kRoleChanged = "meeting.role_changed";
constexpr auto kMuted = "meeting.muted";
constexpr auto kKicked = "meeting.kicked";
constexpr auto kEnded = "meeting.ended";
}  // namespace in

// The code of a sign-in the server already has.
constexpr int kAlreadySignedIn = 50013;

QString text(const char* key, const QVariantList& args = {}) {
    return tr(QLatin1String(key), args);
}

// What the room tells the user of a failed step (|key|, the step's own failure text): the system's
// words for a refusal or a request that failed; the failure itself goes to the log only.
QString failureNotice(const char* key, const std::exception_ptr& failure) {
    qWarning().noquote().nospace() << MeetingRoomNotifier::kLogPrefix << key << ": "
                                   << failureText(failure);
    return FailureMessage::of(failure, QLatin1String(key));
}

// Decides more than the own microphone and camera: _connectLiveKit() subscribes to the media room
// automatically for these roles, while a viewer is sent to the live stream.
bool maySpeak(int role) {
    return role == meeting_role::kHost || role == meeting_role::kSpeaker;
}

// Runs |task| to its end without anyone waiting; its failure is dropped.
QCoro::Task<void> quietly(QCoro::Task<void> task) {
    // A QCoro coroutine starts at the call and runs on when its Task is dropped, so callers may
    // ignore the result. The task is a by-value parameter and therefore lives in this coroutine's
    // frame until it is done.
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

// How long a departure waits for the reply of a join still on its way: a sign-out must not wait
// for a server that does not answer.
constexpr std::chrono::milliseconds kJoinReplyWait{2000};

// The first of a join's reply and the end of the wait; the waiter resumes on a later turn of the
// event loop, out of the timer's or the join's own call.
struct JoinRace {
    // Empty while the race is open; the first finish() settles it.
    std::optional<bool> registered;
    // The suspended coroutine, or null before anyone waits and after it was handed to the event
    // loop.
    std::coroutine_handle<> waiter;

    void finish(bool value) {
        // The loser changes nothing: when the timer has settled the race with false at 2000 ms, a
        // join that answers true at 2500 ms is ignored.
        if (registered) return;
        registered = value;
        // Taking the handle out means it is resumed once. A null handle means that nobody waits
        // yet, and await_ready() will find the value instead. Resuming right here would let
        // joinedWithin() end and destroy its timer inside that timer's own callback.
        if (const std::coroutine_handle<> h = std::exchange(waiter, {}))
            QMetaObject::invokeMethod(qApp, [h] { h.resume(); }, Qt::QueuedConnection);
    }
};

// Held by value in the waiting coroutine; the race itself is shared with the timer and the join.
struct JoinRaceAwaiter {
    std::shared_ptr<JoinRace> race;

    // A join that was already answered is read without suspending.
    bool await_ready() const { return race->registered.has_value(); }
    void await_suspend(std::coroutine_handle<> h) { race->waiter = h; }
    bool await_resume() const { return race->registered.value_or(false); }
};

// Feeds the join's result into the race; a join that throws counts as not registered. Both
// parameters are held by value, so this goes on undisturbed after the timer has won and
// joinedWithin() has returned.
QCoro::Task<void> reportJoin(QCoro::Task<bool> join, std::shared_ptr<JoinRace> race) {
    bool registered = false;
    try {
        registered = co_await std::move(join);
    } catch (...) {
    }
    race->finish(registered);
}

// True when |join| answers within the wait that the server counted the member in; a later reply
// counts for nothing here (the server drops members whose connection went).
QCoro::Task<bool> joinedWithin(QCoro::Task<bool> join, std::shared_ptr<RoomClock> clock) {
    auto race = std::make_shared<JoinRace>();
    // Single shot, and held in a local so that the timer lives until the answer is in and goes
    // away with this coroutine.
    const std::unique_ptr<RoomTimer> wait =
        clock->start(kJoinReplyWait, false, [race] { race->finish(false); });
    // Not awaited, since the awaiter below waits for whichever comes first. If the join is already
    // finished, this settles the race before the next line.
    reportJoin(std::move(join), race);
    JoinRaceAwaiter answer{race};
    const bool registered = co_await answer;
    co_return registered;
}

}  // namespace

const engine::Family<MeetingRoomNotifier, MeetingRoomParams> meetingRoomProvider{
    [](engine::Ref& ref, const MeetingRoomParams& params) {
        return std::make_shared<MeetingRoomNotifier>(ref, params);
    },
    {.name = QStringLiteral("meetingRoom"), .autoDispose = true}};

// The parameter is moved into the member of the same name, so the later initialisers read
// this->params. The order of declaration matters: params has to come before meetingId_ and
// password_, and env_ before whiteboard_ and media_, which are built from it.
MeetingRoomNotifier::MeetingRoomNotifier(engine::Ref& ref, MeetingRoomParams params)
    : engine::StateNotifier<MeetingRoomState>(MeetingRoomState{}),
      params(std::move(params)),
      remote_(ref.read(meetingRoomRemoteProvider)),
      ws_(ref.read(meetingRoomSocketProvider)),
      env_(ref.read(meetingRoomEnvironmentProvider)),
      meetingId_(this->params.meetingId),
      password_(this->params.password),
      presence_(ref.read(meetingPresenceProvider)),
      whiteboard_(env_.userId()),
      media_(env_) {
    // The base class got an empty state because env_ did not exist yet when it was built; the own
    // user id is added now, before anything compares members with it.
    MeetingRoomState initial;
    initial.myUserId = env_.userId();
    setState(std::move(initial));
    // Paired with the remove() in _dispose(), so the registry does not keep a pointer to a dead
    // room.
    presence_.add(this);
    // Disposal by the provider and the destructor both end in _dispose(); disposed_ turns the
    // second call into a no-op.
    ref.onDispose([this] { _dispose(); });
    connect(&whiteboard_, &WhiteboardChannel::stateReceived, this,
            [this](const WhiteboardState& board) { _onRemoteWhiteboardState(board); });
    connect(&media_, &MeetingMedia::changed, this, &MeetingRoomNotifier::_onMediaChanged);
    connect(&media_, &MeetingMedia::activeSpeakersChanged, this,
            &MeetingRoomNotifier::_onActiveSpeakersChanged);
    // An unplugged capture device stops being listed as sending, here and for the others.
    connect(&media_, &MeetingMedia::monitorDeviceGone, this,
            [this](qint64 channelId) { disableMonitor(channelId); });
    // Queued, so the join starts once construction is over and control is back in the event loop;
    // Qt drops the call if the notifier dies first. The task is kept in joining_ because depart()
    // may have to wait for its reply.
    QMetaObject::invokeMethod(
        this, [this] { joining_.emplace(_join()); }, Qt::QueuedConnection);
}

MeetingRoomNotifier::~MeetingRoomNotifier() {
    _dispose();
}

void MeetingRoomNotifier::_dispose() {
    if (disposed_) return;
    // Set before _cleanup(), which then leaves the state alone, and it makes a nested or repeated
    // call return at once.
    disposed_ = true;
    _cleanup();
    // Toast timers are dropped here and not in _cleanup(): leave() cleans up first and shows its
    // failure afterwards, and that toast still has to expire.
    toastTimers_.clear();
    presence_.remove(this);
}

// ---- Join and refresh ---------------------------------------------------------------------------

QCoro::Task<bool> MeetingRoomNotifier::_join() {
    // The result says whether the server counted the member in, not whether the room works. A join
    // that fails after the reply still returns true, so that depart() knows there is something to
    // leave.
    QPointer<MeetingRoomNotifier> self(this);
    // A room cleaned up meanwhile (left, ended, or the session over) starts nothing more.
    auto alive = [&self] { return self && !self->disposed_ && !self->cleanedUp_; };
    if (!alive()) co_return false;
    // From the join reply on, the server counts this member in, whatever follows here.
    bool registered = false;
    MeetingRoomRemote& remote = remote_;
    const qint64 id = meetingId_;

    // The status stays "connecting" until the members are loaded; depart() takes anything but
    // "connected" as a join whose outcome it has to ask for.
    setState(state().copyWith({.status = RoomStatus::connecting, .clearError = true}));
    try {
        const std::optional<JoinMeetingResult> result = co_await remote.joinMeeting(id, password_);
        // Noted before the check below: a room left during the request still reports true, and the
        // waiting depart() can then send the leave.
        registered = result.has_value();
        if (!alive()) co_return registered;
        // No result is a refusal: the room shows the error and the server has nobody to remove.
        if (!result) {
            setState(state().copyWith(
                {.status = RoomStatus::error, .error = text("meeting.joinMeetingFailed")}));
            co_return false;
        }

        // From here on a room that was cleaned up returns true, because the member is already
        // registered.
        const ParticipantListReply members = co_await remote.listParticipants(id);
        if (!alive()) co_return true;

        // A member who joins while a recording runs sees it; a host is not offered a second start.
        std::optional<qint64> recordingId;
        // The lookup is a bonus: if it fails, the id stays empty, the meeting's own recording flag
        // decides, and the join goes on.
        try {
            const std::optional<QJsonObject> active = co_await remote.getActiveRecording(id);
            if (active) {
                // A missing id or one that is not a number reads as 0 and is ignored, as is a
                // negative one.
                const qint64 activeId = qint64(active->value(QStringLiteral("id")).toDouble());
                if (activeId > 0) recordingId = activeId;
            }
        } catch (...) {
        }
        if (!alive()) co_return true;

        const MeetingModel& meeting = result->meeting;
        // Either sign of a recording is enough: with meeting.recording at 0 and an active
        // recording 7, the room shows isRecording with activeRecordingId 7. With the flag at 1 and
        // no id, _stopRecording() looks the id up later.
        MeetingRoomState::Changes joined{
            .status = RoomStatus::connected,
            .meeting = meeting,
            .participants = members.participants,
            .myRole = result->role,
            .micEnabled = result->micEnabled == 1,
            .camEnabled = result->camEnabled == 1,
            .isRecording = meeting.recording == 1 || recordingId.has_value(),
            .activeRecordingId = recordingId,
            .isAudioOnly = meeting.meetingType == meeting_type::kAudioOnly,
        };
        // Has to come before the next steps: _tryHlsUrl() and _connectLiveKit() read the role from
        // the state, not from the reply.
        setState(state().copyWith(joined));
        presence_.setJoined(this, true);

        // The first role is handled like a later change: a host or speaker gets the heartbeat, a
        // viewer starts fetching the live address while the media room is still connecting.
        _handleRoleChanged(result->role);

        // A media server that cannot be reached is reported as a toast and returns normally, so
        // the room goes on with events and the member list but without media.
        co_await _connectLiveKit(result->livekitUrl, result->livekitToken);
        // A leave while the media room connected has cleaned the room up: no reporter starts.
        if (!alive()) co_return true;

        media_.startDeviceReports();

        // The handlers are registered before the subscription is sent, so that its first events
        // find a listener.
        _subscribeWsEvents();
        ws_.send(QLatin1String(out::kSubscribe), _meetingData());
        // Not awaited. It compares the server's list with the tracks in the media room, so it has
        // to follow the connect.
        _catchUpCameras();

        // Repeats until _cleanup() resets the timer.
        refreshTimer_ =
            env_.clock->start(kRefreshInterval, true, [this] { _refreshParticipants(); });
    } catch (...) {
        if (!alive()) co_return registered;
        // After a late failure the status is "error" while |registered| may be true. When the user
        // then closes the room, depart() finds the finished task in joining_, reads true from it
        // and sends the leave.
        setState(state().copyWith(
            {.status = RoomStatus::error,
             .error = failureNotice("meeting.connectFailed", std::current_exception())}));
    }
    co_return registered;
}

QCoro::Task<void> MeetingRoomNotifier::_refreshParticipants() {
    // Started by the refresh timer and by media changes, without anyone waiting. A request that
    // fails is dropped like a refusal, and the next refresh tries again.
    QPointer<MeetingRoomNotifier> self(this);
    if (disposed_) co_return;
    try {
        const ParticipantListReply reply = co_await remote_.listParticipants(meetingId_);
        if (!self || self->disposed_) co_return;
        // A refusal is no news about the members: the last list stays.
        if (reply.refused()) co_return;
        setState(state().copyWith({.participants = reply.participants}));
    } catch (...) {
    }
}

QCoro::Task<void> MeetingRoomNotifier::_catchUpCameras() {
    QPointer<MeetingRoomNotifier> self(this);
    if (disposed_ || cleanedUp_ || !media_.room()) co_return;
    QList<CameraPlayItem> sources;
    try {
        sources = co_await remote_.getCameraPlayList(meetingId_);
    } catch (...) {
        qDebug().noquote().nospace()
            << kLogPrefix << "camera list failed: " << failureText(std::current_exception());
        co_return;
    }
    // The request took time: the room may have been left meanwhile, and the media room is
    // therefore read afresh rather than kept from before the wait.
    if (!self || self->disposed_ || self->cleanedUp_) co_return;
    const auto room = media_.room();
    if (!room) co_return;
    // The list does not say which sources are on. A capture device is published by its owner's
    // client exactly while it is enabled, so the media room tells; a network source is known
    // from its enable event only.
    QSet<QString> published;
    for (const auto& participant : room->remoteParticipants())
        for (const auto& publication : participant->remoteVideoTrackPublications())
            published.insert(publication->name());
    // Copied after the wait, so sources that an event added during the request are kept.
    QList<CameraPlayItem> cameras = state().activeCameras;
    bool added = false;
    for (const CameraPlayItem& source : sources) {
        if (source.sourceType != camera_source_type::kLocalDevice) continue;
        // A source counts as on when a remote track bears the name formed from its channel and
        // device id.
        if (!published.contains(meeting_media::monitorVideoName(source.channelId,
                                                                source.localDeviceId)))
            continue;
        // Checked against the growing list, so neither an event's entry nor a repeated source is
        // added twice. With 5 listed and 5 and 8 published, the result is 5, 8.
        const bool listed = std::any_of(cameras.begin(), cameras.end(), [&](const auto& c) {
            return c.channelId == source.channelId;
        });
        if (listed) continue;
        cameras.append(source);
        added = true;
    }
    // Without an addition the state is left as it is, and nobody is notified for nothing.
    if (added) setState(state().copyWith({.activeCameras = cameras}));
}

// ---- WebSocket events ---------------------------------------------------------------------------

void MeetingRoomNotifier::_subscribeWsEvents() {
    // The name is stored next to what on() returned because _cleanup() needs both to unregister.
    // The lambda captures the name by value, as one handler serves the whole set of events.
    for (const QString& event : MeetingRoomEvents::names()) {
        wsHandlers_.emplace_back(event, ws_.on(event, [this, event](const QJsonObject& data) {
            _onMeetingEvent(event, data);
        }));
    }
    const QString reconnected = QStringLiteral("ws.reconnected");
    wsHandlers_.emplace_back(reconnected,
                             ws_.on(reconnected, [this](const QJsonObject&) { _onReconnected(); }));
}

// Takes events from the socket and the ones _catchUp() builds. The new state is set before the
// effects run, because the methods they call read the role and the flags from it.
void MeetingRoomNotifier::_onMeetingEvent(const QString& event, const QJsonObject& data) {
    if (disposed_) return;
    // The next serial is only offered here. At 4, the event gets 5; if it raises no hand, the
    // counter stays at 4 and the following event is offered 5 again.
    const MeetingRoomEvents::Context context{
        .meetingId = meetingId_, .now = env_.clock->now(), .handRaiseSerial = handRaiseSerial_ + 1};
    const MeetingEventOutcome outcome = MeetingRoomEvents::apply(event, data, state(), context);
    if (outcome.state) {
        // Compared before setState(), after which both sides would be equal.
        if (outcome.state->lastHandRaised != state().lastHandRaised) ++handRaiseSerial_;
        setState(*outcome.state);
    }
    const MeetingEventEffects& effects = outcome.effects;
    // The stops come first and the role after them, so a change to a speaking role can start the
    // heartbeat again. The countdown follows the role because handling a viewer role stops a
    // running countdown.
    if (effects.stopSpeaking) {
        _stopSpeakingHeartbeat();
        _stopDowngradeCountdown();
    }
    if (effects.muteLocalMic) _muteLocalMic();
    if (effects.ownRoleChanged) _handleRoleChanged(*effects.ownRoleChanged);
    if (effects.startCountdown) _startDowngradeCountdown();
    if (effects.fetchSignins) fetchSigninResults();
    // Last, so that it also stops whatever the effects before it have started.
    if (effects.cleanup) _cleanup();
}

void MeetingRoomNotifier::_onReconnected() {
    // The server forgets the subscription with the connection; one sent while offline was lost.
    if (disposed_ || state().status != RoomStatus::connected) return;
    // Subscribing comes before reading: changes from now on arrive as events, and _catchUp() has
    // only the gap to fill.
    ws_.send(QLatin1String(out::kSubscribe), _meetingData());
    _catchUp();
}

// Brings the room up to date after a gap in the events. The member list goes straight into the
// state, while a changed own role and a mute go through _onMeetingEvent(). A member who is not in
// the list is checked against the running meetings to tell a removal from an ended meeting.
QCoro::Task<void> MeetingRoomNotifier::_catchUp() {
    QPointer<MeetingRoomNotifier> self(this);
    auto current = [&self] {
        return self && !self->disposed_ && self->state().status == RoomStatus::connected;
    };
    // As the list of meetings reads them elsewhere: the first page of a hundred.
    constexpr int kMeetingsPage = 100;
    try {
        const ParticipantListReply reply = co_await remote_.listParticipants(meetingId_);
        // The connection may have gone or the room ended during the request; only a room that is
        // still connected takes the result.
        if (!current()) co_return;
        const qint64 me = state().myUserId;
        const auto own = std::find_if(reply.participants.begin(), reply.participants.end(),
                                      [me](const ParticipantModel& p) { return p.userId == me; });
        if (!reply.refused() && own != reply.participants.end()) {
            const ParticipantModel mine = *own;
            setState(state().copyWith({.participants = reply.participants}));
            // Through the events' own transitions, so that a lost event and a read one act alike.
            if (mine.role != state().myRole)
                _onMeetingEvent(QLatin1String(in::kRoleChanged),
                                {{QStringLiteral("meeting_id"), meetingId_},
                                 {QStringLiteral("user_id"), me},
                                 {QStringLiteral("new_role"), mine.role}});
            // Handling the role event may have changed the room, so it is checked again before the
            // next step.
            if (!current()) co_return;
            // Tested after the role change, which may already have turned the microphone off in
            // the state. This works one way: a microphone the server lists as on is not switched
            // on here.
            if (mine.micEnabled == 0 && state().micEnabled)
                _onMeetingEvent(QLatin1String(in::kMuted), {{QStringLiteral("meeting_id"), meetingId_},
                                                            {QStringLiteral("user_id"), me}});
            co_return;
        }
        // No longer a member: the meeting ended, or this member was removed from it.
        const MeetingListReply running =
            co_await remote_.listMeetings(kMeetingsPage, meeting_status::kInProgress);
        if (!current() || running.refused()) co_return;
        // Three results: a running meeting whose readable list lacks this member means removed, a
        // meeting that is not in the list means ended, and a running meeting with a refused member
        // list changes nothing.
        const bool goesOn = std::any_of(running.list.begin(), running.list.end(),
                                        [this](const MeetingModel& m) { return m.id == meetingId_; });
        // A refused list of a meeting that goes on says nothing of this member: only a list
        // without them removes them, so a passing refusal never throws anyone out.
        if (goesOn && reply.refused()) co_return;
        _onMeetingEvent(QLatin1String(goesOn ? in::kKicked : in::kEnded), _meetingData());
    } catch (...) {
        // Offline again: the next reconnect reads it.
    }
}

// ---- Leaving ------------------------------------------------------------------------------------

QCoro::Task<bool> MeetingRoomNotifier::leave() {
    // A host has to use endMeeting(). The exception is thrown inside the coroutine, so the caller
    // meets it on awaiting the task.
    if (state().isHost()) throw std::runtime_error(text("meeting.hostCannotLeave").toStdString());
    QPointer<MeetingRoomNotifier> self(this);
    MeetingRoomRemote& remote = remote_;
    std::optional<QString> failure;
    try {
        if (!co_await remote.leaveMeeting(meetingId_)) failure = text("meeting.leaveRefused");
    } catch (...) {
        failure = failureNotice("meeting.leaveFailed", std::current_exception());
    }
    // If the room was disposed during the request, its clean-up has already run and just the
    // result is passed on.
    if (!self || self->disposed_) co_return !failure;
    // The room closes even when the server refused or could not be reached. The toast comes
    // afterwards and still shows, as _cleanup() does not set disposed_.
    _cleanup();
    if (failure) _notifyError(*failure);
    co_return !failure;
}

// The host's counterpart to leave(), with the opposite rule on failure: the room closes only after
// the server has confirmed the end.
QCoro::Task<bool> MeetingRoomNotifier::endMeeting() {
    if (!state().isHost()) throw std::runtime_error(text("meeting.onlyHostCanEnd").toStdString());
    QPointer<MeetingRoomNotifier> self(this);
    MeetingRoomRemote& remote = remote_;
    std::optional<QString> failure;
    try {
        if (!co_await remote.forceEndMeeting(meetingId_)) failure = text("meeting.endRefused");
    } catch (...) {
        failure = failureNotice("meeting.endFailed", std::current_exception());
    }
    if (!self || self->disposed_) co_return !failure;
    if (failure) {
        // The meeting goes on for everybody; the host stays in it and may try again.
        _notifyError(*failure);
        co_return false;
    }
    // Set before the clean-up, so that whoever looks at the room from then on finds it ended and
    // no longer connected.
    setState(state().copyWith({.status = RoomStatus::ended}));
    _cleanup();
    co_return true;
}

// Stops what the room runs but keeps the object and its last state, so the page can still show why
// it ended. It may run twice, as when leave() is followed by _dispose(): timers and handlers are
// gone by then.
void MeetingRoomNotifier::_cleanup() {
    _stopSpeakingHeartbeat();
    _stopDowngradeCountdown();
    // A live-stream fetch still on its way sets no address any more, and the page's player goes.
    ++hlsSerial_;
    // The serial above voids a request in flight, this ends the pause between two tries; either
    // alone would let the other go on.
    hlsRetryTimer_.reset();
    // Skipped while disposing, when the state must not change any more; depart() clears the
    // address itself beforehand.
    if (!disposed_ && state().hlsUrl) setState(state().copyWith({.clearHlsUrl = true}));
    refreshTimer_.reset();
    shareRecheckTimer_.reset();
    // Emptied before the handlers are removed, so a nested clean-up finds none to remove again.
    const auto handlers = std::exchange(wsHandlers_, {});
    for (const auto& [event, handler] : handlers) ws_.off(event, handler);
    ws_.send(QLatin1String(out::kUnsubscribe), _meetingData());
    // Detached before the media room that it is attached to closes.
    whiteboard_.attach(nullptr);
    media_.close();
    // Makes a join that is still waiting stop at its next check, and setCallLive() ignore later
    // calls.
    cleanedUp_ = true;
    presence_.setJoined(this, false);
}

QCoro::Task<void> MeetingRoomNotifier::depart(bool tellServer) {
    if (disposed_) co_return;
    // Read before _dispose(), which sets cleanedUp_ and would make the answer false.
    const bool joined = !cleanedUp_ && state().status == RoomStatus::connected;
    // A join still on its way may yet count this member in: its reply is waited for, briefly.
    std::optional<QCoro::Task<bool>> joining;
    // Moved out of the member into this coroutine, because the notifier may be destroyed during
    // the wait. This also covers a join that ended in an error after the server had counted the
    // member in.
    if (!joined && !cleanedUp_) joining = std::exchange(joining_, std::nullopt);
    // The live view stops with the rest: without its address the page lets the player go.
    if (state().hlsUrl) setState(state().copyWith({.clearHlsUrl = true}));
    // The media and everything else stop now; the server is told afterwards, so a slow reply
    // keeps nothing live.
    _dispose();
    if (!tellServer) co_return;
    // What is needed after the wait is taken into locals first: from the first co_await on, no
    // member may be used.
    MeetingRoomRemote& remote = remote_;
    const qint64 id = meetingId_;
    const std::shared_ptr<RoomClock> clock = env_.clock;
    // A connected room sends its leave at once. One that was still connecting waits: a reply at
    // 300 ms that says true leads to a leave, while 2000 ms without a reply ends here with nothing
    // sent. _join() answers right after its reply, as the disposed room fails its next check.
    bool registered = joined;
    if (!registered && joining) registered = co_await joinedWithin(std::move(*joining), clock);
    if (!registered) co_return;
    try {
        co_await remote.leaveMeeting(id);
    } catch (...) {
        // Gone either way; the server drops members whose connection went.
    }
}

// ---- Toasts and sending -------------------------------------------------------------------------

void MeetingRoomNotifier::_notifyError(const QString& message, std::chrono::milliseconds duration) {
    if (disposed_) return;
    pendingToast_ = message;
    // Identifies the newest toast, since several timers can run at the same time.
    const quint64 serial = ++toastSerial_;
    setState(state().copyWith({.error = message}));
    toastTimers_[serial] = env_.clock->start(duration, false, [this, serial, message] {
        toastTimers_.erase(serial);
        // Only the newest toast may clear the text. If toast 2 comes while toast 1 is showing,
        // timer 1 finds serial 2 and leaves it, and timer 2 clears it. The text is compared too,
        // as other code may have put a different error there.
        if (disposed_ || serial != toastSerial_ || state().error != message) return;
        pendingToast_.reset();
        setState(state().copyWith({.clearError = true}));
    });
}

// Returns whether the frame was sent; callers change the state only on true. When the socket
// refuses it, the offline toast has already been shown, so callers add none of their own.
bool MeetingRoomNotifier::_sendAction(const char* event, QJsonObject data) {
    // A departed room (the session ending, say) sends nothing more.
    if (disposed_) return false;
    QJsonObject frame = _meetingData();
    // The action's fields are added to the meeting id; a field with the same key would replace it.
    for (auto it = data.begin(); it != data.end(); ++it) frame.insert(it.key(), it.value());
    if (ws_.send(QLatin1String(event), frame)) return true;
    _notifyError(text("meeting.actionOffline"));
    return false;
}

QJsonObject MeetingRoomNotifier::_meetingData() const {
    return QJsonObject{{QStringLiteral("meeting_id"), meetingId_}};
}

// The own microphone, camera and hand are kept twice, as flags of the state and in the member
// list; callers put both into one copyWith() so they do not drift apart. Without an own entry the
// list comes back unchanged.
QList<ParticipantModel> MeetingRoomNotifier::_withOwnMember(
    const ParticipantChanges& changes) const {
    QList<ParticipantModel> list;
    for (const ParticipantModel& p : state().participants) {
        list.append(p.userId == state().myUserId ? p.copyWith(changes) : p);
    }
    return list;
}

// Uses the room's clock, the same one that stamps events and raised hands.
QString MeetingRoomNotifier::elapsedText() const {
    return state().elapsedText(env_.clock->now());
}

// ---- Speaking rights ----------------------------------------------------------------------------

void MeetingRoomNotifier::_handleRoleChanged(int role) {
    // Expects the state to hold the new role already. A speaking role gives up the live stream and
    // starts the heartbeat, a viewer role does the reverse, and any other value changes nothing.
    if (maySpeak(role)) {
        // Voids a fetch of the live address that is in flight, and the next line drops a planned
        // retry; otherwise a late address would bring the stream back for a speaker.
        ++hlsSerial_;
        hlsRetryTimer_.reset();
        _startSpeakingHeartbeat();
        media_.setHlsViewActive(false);
        setState(state().copyWith(
            {.hlsUnavailable = false, .clearDowngradeRemaining = true, .clearHlsUrl = true}));
    } else if (role == meeting_role::kViewer) {
        _stopSpeakingHeartbeat();
        _stopDowngradeCountdown();
        setState(state().copyWith({.clearDowngradeRemaining = true}));
        _fetchHlsUrl();
    }
}

// Begins a new round of tries. The new serial makes answers and retries of an earlier round
// worthless.
void MeetingRoomNotifier::_fetchHlsUrl() {
    hlsRetryTimer_.reset();
    setState(state().copyWith({.hlsUnavailable = false}));
    _tryHlsUrl(1, ++hlsSerial_);
}

// One try of a round, with |attempt| counting from 1. If kHlsTries were 3, tries 1 and 2 would
// each plan the next one and try 3 would fall through to the grid.
QCoro::Task<void> MeetingRoomNotifier::_tryHlsUrl(int attempt, quint64 serial) {
    QPointer<MeetingRoomNotifier> self(this);
    std::optional<QString> url;
    try {
        url = co_await remote_.getHlsUrl(meetingId_);
    } catch (...) {
        qDebug().noquote().nospace() << kLogPrefix << "获取HLS地址失败(第" << attempt
                                     << "次): " << failureText(std::current_exception());
    }
    // The answer counts only if its round is still the current one and the member is still a
    // viewer; a role change, a newer fetch or a clean-up ends the round here.
    if (!self || self->disposed_ || serial != hlsSerial_ || state().myRole != meeting_role::kViewer)
        co_return;
    // An empty address is treated like a failed request and leads to the next try.
    if (url && !url->isEmpty()) {
        setState(state().copyWith({.hlsUrl = *url}));
        media_.setHlsViewActive(true);
        co_return;
    }
    if (attempt < kHlsTries) {
        // The retry keeps its serial, so it belongs to the same round and ends with it.
        hlsRetryTimer_ = env_.clock->start(kHlsRetryDelay, false, [this, attempt, serial] {
            _tryHlsUrl(attempt + 1, serial);
        });
        co_return;
    }
    qDebug().noquote().nospace()
        << kLogPrefix << "HLS地址获取失败（3次重试后放弃，回退WebRTC宫格观看，等待下次角色变更重试）";
    setState(state().copyWith({.hlsUnavailable = true}));
    // The grid instead: a room joined without automatic subscription asks for the sound now.
    _forceSubscribeExistingCameraTracks();
}

// Sends one beat at once instead of after the first interval, then repeats. Restarting first drops
// the old timer, so repeated role events do not add up.
void MeetingRoomNotifier::_startSpeakingHeartbeat() {
    _stopSpeakingHeartbeat();
    _sendSpeakingHeartbeat();
    heartbeatTimer_ =
        env_.clock->start(kSpeakingHeartbeatInterval, true, [this] { _sendSpeakingHeartbeat(); });
}

void MeetingRoomNotifier::_stopSpeakingHeartbeat() {
    heartbeatTimer_.reset();
}

// The timer ticks for as long as the role allows speaking, but a frame goes out only while the
// member is heard or |force| is set. A beat that cannot be sent is not reported, as the next one
// follows.
void MeetingRoomNotifier::_sendSpeakingHeartbeat(bool force) {
    if (disposed_ || !(force || isSpeaking_)) return;
    ws_.send(QLatin1String(out::kSpeakingHeartbeat), _meetingData());
}

// Drives the ticks only. The number to count from has to be in downgradeRemaining already, which
// _onMeetingEvent() ensures by setting the event's state before it calls this.
void MeetingRoomNotifier::_startDowngradeCountdown() {
    _stopDowngradeCountdown();
    downgradeTimer_ = env_.clock->start(kDowngradeTick, true, [this] { _onDowngradeTick(); });
}

void MeetingRoomNotifier::_stopDowngradeCountdown() {
    downgradeTimer_.reset();
}

// Starting from 3 the state shows 2, then 1, and the next tick removes the number; 0 is not shown.
// A number that was cleared elsewhere ends the countdown at the next tick.
void MeetingRoomNotifier::_onDowngradeTick() {
    if (disposed_) return;
    const std::optional<int> remaining = state().downgradeRemaining;
    if (remaining && *remaining > 1) {
        setState(state().copyWith({.downgradeRemaining = *remaining - 1}));
        return;
    }
    _stopDowngradeCountdown();
    setState(state().copyWith({.clearDowngradeRemaining = true}));
}

// Answers the countdown with a heartbeat, whether or not the member is speaking. If it cannot be
// sent, the countdown goes on, because the server has not heard of the wish to stay.
void MeetingRoomNotifier::keepSpeaking() {
    if (!_sendAction(out::kSpeakingHeartbeat)) return;
    _stopDowngradeCountdown();
    setState(state().copyWith({.clearDowngradeRemaining = true}));
}

// Gives up speaking by switching the own microphone off; the role is left as it is and changes
// only by an event.
QCoro::Task<void> MeetingRoomNotifier::leaveSpeaking() {
    QPointer<MeetingRoomNotifier> self(this);
    _stopSpeakingHeartbeat();
    _stopDowngradeCountdown();
    setState(state().copyWith({.clearDowngradeRemaining = true}));
    // With the microphone already off there is nothing to switch and nothing to tell.
    if (!state().micEnabled) co_return;
    co_await quietly(media_.setMicrophone(false));
    if (!self || self->disposed_) co_return;
    QJsonObject data = _meetingData();
    data.insert(QStringLiteral("enable"), false);
    // Being offline does not bring the microphone back: the user is told, and the state below
    // still shows it as off.
    if (!ws_.send(QLatin1String(out::kMicToggle), data))
        _notifyError(text("meeting.offlineNotTold"));
    setState(
        state().copyWith({.participants = _withOwnMember({.micEnabled = 0}), .micEnabled = false}));
}

bool MeetingRoomNotifier::_isMediaConnected() const {
    return media_.isConnected();
}

// Switches the track only. The state's micEnabled and the server's view belong to the caller or to
// the event that asked for the mute.
void MeetingRoomNotifier::_muteLocalMic() {
    quietly(media_.setMicrophone(false));
}

// ---- Own devices and hand -----------------------------------------------------------------------

QCoro::Task<void> MeetingRoomNotifier::toggleMic() {
    QPointer<MeetingRoomNotifier> self(this);
    auto alive = [&self] { return self && !self->disposed_; };
    const bool on = !state().micEnabled;
    // A counter shows more than a flag would: a call that both began and ended during a wait moves
    // it from 2 to 3, and the comparison below still notices it.
    const quint64 calls = callsLive_;
    // These checks guard switching on. Switching off skips them, so a microphone can be silenced
    // while offline or after losing the role.
    if (on) {
        if (!maySpeak(state().myRole)) co_return _notifyError(text("meeting.viewerNeedHand"));
        if (!_isMediaConnected()) co_return _notifyError(text("meeting.mediaNotConnectedMic"));
        if (!ws_.isConnected()) co_return _notifyError(text("meeting.actionOffline"));
        // Optional, and a failure is ignored; the microphone is then switched on regardless.
        if (env_.applyMicInput) co_await quietly(env_.applyMicInput());
        if (!alive() || calls != callsLive_) co_return;
    }
    try {
        // The track comes first, then the server, then the state, so a failure at any step does
        // not leave the room claiming a microphone that is not on.
        co_await media_.setMicrophone(on);
    } catch (...) {
        if (alive())
            _notifyError(failureNotice("meeting.micToggleFailed", std::current_exception()));
        co_return;
    }
    if (!alive()) co_return;
    // A call went live while it was turning on: it goes off again, and the server never hears of it.
    if (on && calls != callsLive_) {
        _muteLocalMic();
        co_return;
    }
    // A mute that came while it was turning on ran after it: the state is that mute's.
    if (on && !media_.isMicrophoneOn()) co_return;
    QJsonObject data = _meetingData();
    data.insert(QStringLiteral("enable"), on);
    if (!ws_.send(QLatin1String(out::kMicToggle), data)) {
        if (on) {
            // The server was not told: take the microphone back, as if nothing had happened.
            quietly(media_.setMicrophone(false));
            co_return _notifyError(text("meeting.actionOffline"));
        }
        // Switched off while offline: the microphone stays off and only the notice says that the
        // others were not told.
        _notifyError(text("meeting.offlineNotTold"));
    }
    setState(state().copyWith(
        {.participants = _withOwnMember({.micEnabled = on ? 1 : 0}), .micEnabled = on}));
}

// Pauses the meeting's sound while a call is live. The end of the call brings the sound back, but
// the microphone stays off until the user turns it on.
void MeetingRoomNotifier::setCallLive(bool live) {
    if (disposed_ || cleanedUp_) return;
    // Raised before toggleMic() runs, so that a microphone just being switched on sees the new
    // number and gives up.
    if (live) ++callsLive_;
    media_.setSoundPaused(live);
    // Covers a microphone that the state shows as on; toggleMic() then takes its switching-off
    // path.
    if (live && state().micEnabled) toggleMic();
}

// Follows the order of toggleMic(): the track, then the server, then the state, with the checks
// applied to switching on alone. Calls do not affect the camera.
QCoro::Task<void> MeetingRoomNotifier::toggleCam() {
    QPointer<MeetingRoomNotifier> self(this);
    auto alive = [&self] { return self && !self->disposed_; };
    const bool on = !state().camEnabled;
    if (on) {
        if (state().isAudioOnly) co_return;
        if (!maySpeak(state().myRole)) co_return _notifyError(text("meeting.viewerNeedHandCam"));
        if (!_isMediaConnected()) co_return _notifyError(text("meeting.mediaNotConnectedCam"));
        if (!ws_.isConnected()) co_return _notifyError(text("meeting.actionOffline"));
    }
    try {
        co_await media_.setCamera(on);
    } catch (...) {
        if (alive())
            _notifyError(failureNotice("meeting.camToggleFailed", std::current_exception()));
        co_return;
    }
    if (!alive()) co_return;
    QJsonObject data = _meetingData();
    data.insert(QStringLiteral("enable"), on);
    if (!ws_.send(QLatin1String(out::kCamToggle), data)) {
        // Switching on is taken back when the server cannot be told; switching off stands, with a
        // notice.
        if (on) {
            quietly(media_.setCamera(false));
            co_return _notifyError(text("meeting.actionOffline"));
        }
        _notifyError(text("meeting.offlineNotTold"));
    }
    // The media room is still the same object, so roomVersion goes up, from 4 to 5 say, to mark
    // that something in it has changed. Without a room it stays.
    setState(
        state().copyWith({.participants = _withOwnMember({.camEnabled = on ? 1 : 0}),
                          .camEnabled = on,
                          .roomVersion = media_.room() ? state().roomVersion + 1
                                                       : state().roomVersion}));
}

// The state changes only once the frame was sent. The time of raising is taken from the local
// clock and lasts until a refresh replaces the list with the server's.
void MeetingRoomNotifier::toggleHand() {
    if (!state().handRaised) {
        if (!_sendAction(out::kHandRaise)) return;
        setState(
            state().copyWith({.participants = _withOwnMember({.handRaisedAt = env_.clock->now()}),
                              .handRaised = true}));
    } else {
        if (!_sendAction(out::kHandLower)) return;
        setState(state().copyWith(
            {.participants = _withOwnMember({.clearHandRaised = true}), .handRaised = false}));
    }
}

// ---- Host commands and sign-in ------------------------------------------------------------------

void MeetingRoomNotifier::muteParticipant(qint64 userId) {
    // Host commands leave the state alone; their results show when the server's events or the next
    // refresh arrive.
    _sendAction(out::kMute, {{QStringLiteral("user_id"), userId}});
}

// True means that the request was sent, not that anybody has been muted yet.
bool MeetingRoomNotifier::muteAll() {
    return _sendAction(out::kMuteAll);
}

void MeetingRoomNotifier::kickParticipant(qint64 userId) {
    _sendAction(out::kKick, {{QStringLiteral("user_id"), userId}});
}

void MeetingRoomNotifier::approveHand(qint64 userId) {
    _sendAction(out::kHandApprove,
                {{QStringLiteral("user_id"), userId}, {QStringLiteral("approve"), true}});
}

void MeetingRoomNotifier::startSignin() {
    if (!_sendAction(out::kSigninStart)) return;
    // The error field doubles as the toast, so good news goes this way too and disappears after
    // the same time.
    _notifyError(text("meeting.signinStarted"));
    fetchSigninResults();
}

// ---- Spotlight and title ------------------------------------------------------------------------

void MeetingRoomNotifier::setSpotlight(std::optional<qint64> id, bool overShare) {
    // No id ends the spotlight; |overShare| is then ignored and its flag is cleared as well.
    if (!id) {
        setState(state().copyWith({.clearSpotlight = true, .clearSpotlightOverShare = true}));
        return;
    }
    setState(state().copyWith({.spotlightUserId = id, .spotlightOverShare = overShare}));
}

// Changes the local copy only and sends nothing. An unchanged title, or a meeting that is not
// loaded yet, returns early so that no listener is woken for nothing.
void MeetingRoomNotifier::updateMeetingTitle(const QString& title) {
    if (!state().meeting || state().meeting->title == title) return;
    MeetingModel meeting = *state().meeting;
    meeting.title = title;
    setState(state().copyWith({.meeting = meeting}));
}

// ---- Whiteboard ---------------------------------------------------------------------------------

void MeetingRoomNotifier::toggleWhiteboard() {
    const bool open = !state().isWhiteboardOpen;
    setState(state().copyWith({.isWhiteboardOpen = open}));
    _broadcastWhiteboardState(open);
}

// Tells the others whether the board is open. Without a connected media room nothing is sent, and
// the board changes on this side alone.
void MeetingRoomNotifier::_broadcastWhiteboardState(bool open) {
    if (!media_.room() || !media_.room()->localParticipant()) return;
    const MeetingRoomState s = state();
    // Stays empty if the own member is not in the list yet; the packet is sent all the same.
    QString ownName;
    for (const ParticipantModel& p : s.participants) {
        if (p.userId == s.myUserId) {
            ownName = p.name;
            break;
        }
    }
    whiteboard_.send(WhiteboardState{.uid = s.myUserId,
                                     .uname = ownName,
                                     .open = open,
                                     .ts = env_.clock->now().toMSecsSinceEpoch()});
}

void MeetingRoomNotifier::_onRemoteWhiteboardState(const WhiteboardState& board) {
    // The channel has already dropped this member's own packets and forgeries.
    if (disposed_ || board.uid == state().myUserId) return;
    // The board follows the latest packet from another member. hasRemoteWhiteboard marks it as
    // opened by someone else, which keeps this member from greeting newcomers in
    // _onMediaChanged().
    setState(state().copyWith({.isWhiteboardOpen = board.open, .hasRemoteWhiteboard = board.open}));
}

// ---- Recording ----------------------------------------------------------------------------------

QCoro::Task<void> MeetingRoomNotifier::toggleRecording() {
    if (!state().isHost()) {
        _notifyError(text("meeting.hostOnlyRecord"));
        co_return;
    }
    // A second press would start a second recording or stop one twice.
    if (recordingRequestInFlight_) co_return;
    // Raised before the first wait, so a second press already sees it. The two steps catch their
    // request failures themselves, so the flag is lowered again after either outcome.
    recordingRequestInFlight_ = true;
    QPointer<MeetingRoomNotifier> self(this);
    if (state().isRecording) {
        co_await _stopRecording();
    } else {
        co_await _startRecording();
    }
    if (self) self->recordingRequestInFlight_ = false;
}

QCoro::Task<void> MeetingRoomNotifier::_startRecording() {
    QPointer<MeetingRoomNotifier> self(this);
    MeetingRoomRemote& remote = remote_;
    try {
        const QJsonObject reply = co_await remote.startRecording(meetingId_);
        if (!self || self->disposed_) co_return;
        const qint64 id = reply.value(QStringLiteral("id")).toInteger();
        MeetingRoomState::Changes changes;
        // A reply without a usable id still counts as started; _stopRecording() then asks the
        // server for the id.
        if (id > 0) changes.activeRecordingId = id;
        // The server's event may have come before this reply; the flag is left alone in that case.
        if (!state().isRecording) changes.isRecording = true;
        setState(state().copyWith(changes));
    } catch (const ApiException& e) {
        if (!self || self->disposed_) co_return;
        // The server's refusal is shown in its own words when it has any, otherwise as the general
        // text.
        _notifyError(e.message().isEmpty() ? text("meeting.startRecordFailed")
                                           : errMessage(e.code(), e.message()));
    } catch (...) {
        if (!self || self->disposed_) co_return;
        _notifyError(failureNotice("meeting.startRecordFailedWith", std::current_exception()));
    }
}

// Stops by id. The state's id is used when it is at least 1; with none or 0, the server is asked
// for the active recording first.
QCoro::Task<void> MeetingRoomNotifier::_stopRecording() {
    QPointer<MeetingRoomNotifier> self(this);
    MeetingRoomRemote& remote = remote_;
    std::optional<qint64> id = state().activeRecordingId;
    if (!id || *id < 1) {
        id.reset();
        try {
            const std::optional<QJsonObject> active = co_await remote.getActiveRecording(meetingId_);
            if (!self || self->disposed_) co_return;
            if (active && active->contains(QStringLiteral("id")))
                id = active->value(QStringLiteral("id")).toInteger();
        } catch (...) {
            if (!self || self->disposed_) co_return;
            _notifyError(
                failureNotice("meeting.getRecordingFailed", std::current_exception()));
            co_return;
        }
    }
    // Still no id after asking: nothing is running that could be stopped.
    if (!id || *id < 1) {
        _notifyError(text("meeting.noActiveRecording"));
        co_return;
    }
    try {
        co_await remote.stopRecording(*id);
        if (!self || self->disposed_) co_return;
        // isRecording stays until the server's recording_stopped event.
        setState(state().copyWith({.clearActiveRecording = true}));
    } catch (const ApiException& e) {
        if (!self || self->disposed_) co_return;
        _notifyError(e.message().isEmpty() ? text("meeting.stopRecordFailed")
                                           : errMessage(e.code(), e.message()));
    } catch (...) {
        if (!self || self->disposed_) co_return;
        _notifyError(failureNotice("meeting.stopRecordFailedWith", std::current_exception()));
    }
}

QCoro::Task<void> MeetingRoomNotifier::fetchSigninResults() {
    // Leaves silently for anyone but the host, so callers need not test the role.
    if (!state().isHost()) co_return;
    QPointer<MeetingRoomNotifier> self(this);
    try {
        const QList<QJsonObject> list = co_await remote_.listSignins(meetingId_);
        if (!self || self->disposed_) co_return;
        // Replaces the list as a whole. A refusal shows a toast, while other failures are dropped
        // and leave the last list in place.
        setState(state().copyWith({.signinResults = list}));
    } catch (const ApiException& e) {
        if (!self || self->disposed_) co_return;
        _notifyError(e.message().isEmpty() ? text("meeting.signinFailed")
                                           : errMessage(e.code(), e.message()));
    } catch (...) {
    }
}

QCoro::Task<void> MeetingRoomNotifier::submitSignin() {
    QPointer<MeetingRoomNotifier> self(this);
    auto signedIn = [this] {
        setState(state().copyWith({.signedIn = true, .showSigninPrompt = false}));
    };
    try {
        co_await remote_.signin(meetingId_);
        if (!self || self->disposed_) co_return;
        signedIn();
    } catch (const ApiException& e) {
        if (!self || self->disposed_) co_return;
        // The server already has this sign-in, from an earlier press whose reply was lost for
        // instance, so the prompt closes as after a success.
        if (e.code() == kAlreadySignedIn) {
            signedIn();
        } else {
            _notifyError(e.message().isEmpty() ? text("meeting.signinFailed")
                                               : errMessage(e.code(), e.message()));
        }
    } catch (...) {
        if (!self || self->disposed_) co_return;
        _notifyError(failureNotice("meeting.signinFailedWith", std::current_exception()));
    }
}

// ---- Screen share -------------------------------------------------------------------------------

QCoro::Task<void> MeetingRoomNotifier::toggleScreenShare() {
    // Does not set isScreenSharing itself: the flag is read from the actual tracks by
    // _checkScreenShareTracks().
    if (!_isMediaConnected()) co_return _notifyError(text("meeting.mediaNotConnectedShare"));
    QPointer<MeetingRoomNotifier> self(this);
    auto alive = [&self] { return self && !self->disposed_; };
    const bool starting = !state().isScreenSharing;
    try {
        if (starting) {
            const bool started = co_await media_.startScreenShare();
            if (!alive()) co_return;
            // Thrown inside the try block so that "no screen" reaches the user by the same path as
            // a failed start.
            if (!started) throw std::runtime_error(text("meeting.noScreenFound").toStdString());
        } else {
            co_await media_.stopScreenShare();
        }
    } catch (...) {
        if (!alive()) co_return;
        const char* key = starting ? "meeting.shareStartFailed" : "meeting.shareStopFailed";
        _notifyError(failureNotice(key, std::current_exception()));
    }
    if (!alive()) co_return;
    // Runs after a failure too, because the tracks may have changed before it failed. A new press
    // replaces the timer, so the check follows the latest attempt.
    shareRecheckTimer_ = env_.clock->start(kShareRecheckDelay, false, [this] {
        if (!disposed_) _checkScreenShareTracks();
    });
}

// ---- Monitor sources ----------------------------------------------------------------------------

bool MeetingRoomNotifier::isMonitorEnabled(qint64 channelId) const {
    const auto& cameras = state().activeCameras;
    return std::any_of(cameras.begin(), cameras.end(),
                       [&](const CameraPlayItem& c) { return c.channelId == channelId; });
}

// Puts a source on everyone's list. A capture device of this computer is first published to the
// media room, while any other source is merely announced.
QCoro::Task<void> MeetingRoomNotifier::enableMonitor(CameraPlayItem source) {
    QPointer<MeetingRoomNotifier> self(this);
    // Listed, or this computer's source still being published by an earlier press.
    if (isMonitorEnabled(source.channelId) || media_.isPublishingMonitor(source.channelId))
        co_return;
    // Asked before the device is opened, so that it is not started just to be stopped again.
    if (!ws_.isConnected()) co_return _notifyError(text("meeting.actionOffline"));
    const bool mine =
        source.sourceType == camera_source_type::kLocalDevice && source.isMine(state().myUserId);
    if (mine) {
        co_await media_.startMonitorTrack(source);
        if (!self || self->disposed_) co_return;
    }
    QJsonObject data{{QStringLiteral("enable"), true},
                     {QStringLiteral("channel_id"), source.channelId},
                     {QStringLiteral("camera"), source.toJson()}};
    if (!_sendAction(out::kMonitorToggle, data)) {
        // The others were not told, so the track is taken back; _sendAction() has already shown
        // the notice.
        if (mine) media_.stopMonitorTrack(source.channelId);
        co_return;
    }
    // Read after the wait, so changes that came while the device was starting are kept.
    QList<CameraPlayItem> cameras = state().activeCameras;
    cameras.append(source);
    setState(state().copyWith({.activeCameras = cameras}));
}

// Takes a source off the list; it also runs when media_ reports that a capture device has gone. A
// channel that is not listed does nothing.
QCoro::Task<void> MeetingRoomNotifier::disableMonitor(qint64 channelId) {
    const auto& cameras = state().activeCameras;
    const auto it = std::find_if(cameras.begin(), cameras.end(),
                                 [&](const CameraPlayItem& c) { return c.channelId == channelId; });
    if (it == cameras.end()) co_return;
    // Copied out of the list: the toast and setState() below replace the state that |cameras| and
    // |it| point into.
    const CameraPlayItem source = *it;
    const bool mine =
        source.sourceType == camera_source_type::kLocalDevice && source.isMine(state().myUserId);
    QJsonObject data{{QStringLiteral("enable"), false},
                     {QStringLiteral("channel_id"), source.channelId},
                     {QStringLiteral("camera"), source.toJson()}};
    // Built by hand instead of with _sendAction(), which would show its own offline notice; the
    // two cases below need different words.
    QJsonObject frame = _meetingData();
    for (auto field = data.begin(); field != data.end(); ++field)
        frame.insert(field.key(), field.value());
    if (!ws_.send(QLatin1String(out::kMonitorToggle), frame)) {
        // Another member's source stays listed until the server can be told. This computer's own
        // stops all the same, like the own camera: the device is not kept sending.
        if (!mine) co_return _notifyError(text("meeting.actionOffline"));
        _notifyError(text("meeting.offlineNotTold"));
    }
    // Rebuilt from the current state rather than through |cameras|, which the toast may have made
    // stale.
    QList<CameraPlayItem> rest;
    for (const CameraPlayItem& c : state().activeCameras) {
        if (c.channelId != channelId) rest.append(c);
    }
    setState(state().copyWith({.activeCameras = rest}));
    // Nothing follows this wait, so no check is needed for a notifier that has gone in the
    // meantime.
    if (mine) co_await media_.stopMonitorTrack(channelId);
}

// ---- Media room ---------------------------------------------------------------------------------

std::optional<QString> MeetingRoomNotifier::_buildWsFallback(const QString& url) {
    return buildWsFallback(url);
}

std::optional<qint64> MeetingRoomNotifier::_parseUserIdFromIdentity(const QString& identity) {
    return meeting_media::parseUserIdFromIdentity(identity);
}

QCoro::Task<void> MeetingRoomNotifier::_connectLiveKit(QString address, QString token) {
    QPointer<MeetingRoomNotifier> self(this);
    // A viewer is to watch the live stream, which carries the meeting's sound: the room receives
    // nothing by itself, so that nothing is heard twice (the grid fallback asks for it).
    const bool autoSubscribe = maySpeak(state().myRole);
    const MeetingMedia::ConnectOutcome outcome =
        co_await media_.connect(address, token, autoSubscribe);
    if (!self || disposed_ || cleanedUp_) co_return;
    if (!outcome.connected) {
        // An outcome that names no tried address is not reported to the user.
        if (!outcome.tried.isEmpty())
            _notifyError(text("meeting.mediaServerFailed", {outcome.tried}), kMediaToastDuration);
        co_return;
    }
    // The board channel is attached before the room is published in the state, so listeners that
    // react to it find the board ready.
    whiteboard_.attach(media_.room());
    _notifyRoomChanged();
    _forceSubscribeExistingCameraTracks();
}

// |reactions| is a set of bits handled one by one: kRefreshMembers together with kCheckShare
// reloads the list and scans the shares, but does not raise roomVersion by itself.
void MeetingRoomNotifier::_onMediaChanged(int reactions) {
    if (disposed_) return;
    if (reactions & MeetingMedia::kRefreshMembers) _refreshParticipants();
    if (reactions & MeetingMedia::kRoomChanged) _notifyRoomChanged();
    if (reactions & MeetingMedia::kCheckShare) _checkScreenShareTracks();
    // A newcomer has not heard the board being opened. Only the member who opened it says so: a
    // follower's greeting could reach the newcomer after the opener's close and open it again.
    if ((reactions & MeetingMedia::kGreetNewcomer) && state().isWhiteboardOpen &&
        !state().hasRemoteWhiteboard)
        _broadcastWhiteboardState(true);
}

// Applies the wanted state to the media room first, then raises roomVersion, so that listeners
// woken by the number find the room already adjusted.
void MeetingRoomNotifier::_notifyRoomChanged() {
    if (disposed_ || !media_.room()) return;
    media_.applyDesiredState();
    setState(state().copyWith({.room = media_.room(), .roomVersion = state().roomVersion + 1}));
}

void MeetingRoomNotifier::_forceSubscribeExistingCameraTracks() {
    media_.forceSubscribeExisting();
}

// Takes the sharing flags from the tracks that are really there, whatever toggleScreenShare()
// attempted.
void MeetingRoomNotifier::_checkScreenShareTracks() {
    if (disposed_ || !media_.room()) return;
    const MeetingMedia::ShareScan share = media_.scanScreenShare();
    MeetingRoomState::Changes changes{.isScreenSharing = share.own,
                                      .hasRemoteScreenShare = share.remote};
    if (share.remote)
        changes.screenShareUserId = share.remoteUser;
    else
        changes.clearScreenShareUser = true;
    // With the last share gone, nothing is left for the spotlight to cover; the spotlighted member
    // stays.
    if (!share.own && !share.remote) changes.clearSpotlightOverShare = true;
    setState(state().copyWith(changes));
    // Acts on the change between "somebody shares" and "nobody shares". If the own share stops
    // while another goes on, the value stays true and nothing more happens; when that one ends
    // too, the room is announced once.
    if ((share.own || share.remote) != shareActive_) {
        shareActive_ = share.own || share.remote;
        _notifyRoomChanged();
    }
}

void MeetingRoomNotifier::_onActiveSpeakersChanged(const QList<qint64>& userIds,
                                                   bool localSpeaking) {
    if (disposed_) return;
    // Reacts to the change only. The start of speech sends a heartbeat at once, since the timer's
    // next tick may be a whole interval away; the end of speech merely lets the beats stop.
    if (localSpeaking != isSpeaking_) {
        isSpeaking_ = localSpeaking;
        if (localSpeaking) _sendSpeakingHeartbeat(true);
    }
    setState(state().copyWith({.speakingUserIds = userIds}));
}

}  // namespace app
