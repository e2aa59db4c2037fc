#include "features/meeting/providers/meeting_room_notifier.h"

#include <QDebug>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <exception>
#include <stdexcept>

#include "core/i18n/err_message.h"
#include "core/i18n/i18n.h"
#include "core/network/api_exception.h"
#include "engine/media/local_audio_track.h"
#include "engine/media/local_participant.h"
#include "engine/media/local_track_publication.h"
#include "engine/media/local_video_track.h"
#include "engine/media/media_engine.h"
#include "engine/media/media_error.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "engine/media/remote_track_publication.h"
#include "engine/state/provider_container.h"
#include "features/im/providers/failure_text.h"
#include "features/meeting/providers/meeting_device_reporter.h"
#include "features/meeting/providers/meeting_room_environment.h"
#include "features/meeting/providers/meeting_room_events.h"
#include "features/meeting/providers/meeting_room_remote.h"
#include "features/meeting/providers/meeting_room_socket.h"
#include "features/meeting/providers/room_clock.h"
#include "features/meeting/services/media_room_address.h"
#include "features/meeting/services/media_room_fallback.h"
#include "features/meeting/services/meeting_media_options.h"
#include "features/meeting/services/monitor_input_guard.h"

namespace app {

namespace {

namespace out {
constexpr auto kSubscribe = "meeting.subscribe";
constexpr auto kUnsubscribe = "meeting.unsubscribe";
constexpr auto kMicToggle = "meeting.mic_toggle";
constexpr auto kCamToggle = "meeting.cam_toggle";
constexpr auto kHandRaise = "meeting.hand_raise";
constexpr auto kHandLower = "meeting.hand_lower";
constexpr auto kSpeakingHeartbeat = "meeting.speaking_heartbeat";
constexpr auto kHandApprove = "meeting.hand_approve";
constexpr auto kMute = "meeting.mute";
constexpr auto kMuteAll = "meeting.mute_all";
constexpr auto kKick = "meeting.kick";
constexpr auto kSigninStart = "meeting.signin_start";
constexpr auto kMonitorToggle = "meeting.monitor_toggle";
}  // namespace out

// The code of a sign-in the server already has.
constexpr int kAlreadySignedIn = 50013;

QString text(const char* key, const QVariantList& args = {}) {
    return tr(QLatin1String(key), args);
}

bool maySpeak(int role) {
    return role == meeting_role::kHost || role == meeting_role::kSpeaker;
}

// Runs |task| to its end without anyone waiting; its failure is dropped.
QCoro::Task<void> quietly(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

QCoro::Task<void> setLocalMic(std::shared_ptr<engine::media::MediaRoom> room, bool on) {
    if (!room || !room->localParticipant()) co_return;
    co_await room->localParticipant()->setMicrophoneEnabled(on);
}

QCoro::Task<void> setLocalCam(std::shared_ptr<engine::media::MediaRoom> room, bool on) {
    if (!room || !room->localParticipant()) co_return;
    // Only the camera: a screen share and the monitor sources go on.
    co_await room->localParticipant()->setCameraEnabled(on);
}

constexpr auto kLiveKit = "[LiveKit] ";

void liveKitLog(const QString& line) {
    qDebug().noquote().nospace() << kLiveKit << line;
}

// An exception's text without the token, which a client may quote with the address it tried.
QString redacted(const QString& text, const QString& token) {
    if (token.isEmpty()) return text;
    QString out = text;
    return out.replace(token, QStringLiteral("***"));
}

using engine::media::LocalAudioTrack;
using engine::media::LocalParticipant;
using engine::media::LocalTrackPublication;
using engine::media::LocalVideoTrack;
using engine::media::TrackKind;
using engine::media::TrackSource;

// Takes a monitor publication out of the room and stops its capture. The capture is stopped even
// when the room can no longer be told, so that the device is let go.
template <typename Track>
QCoro::Task<void> stopMonitorEntry(std::shared_ptr<LocalParticipant> local,
                                   std::shared_ptr<LocalTrackPublication> publication,
                                   std::shared_ptr<Track> track) {
    try {
        if (publication && local) co_await local->unpublishTrack(publication->sid(), false);
    } catch (...) {
    }
    try {
        if (track) co_await track->stop();
    } catch (...) {
    }
}

}  // namespace

const engine::Family<MeetingRoomNotifier, MeetingRoomParams> meetingRoomProvider{
    [](engine::Ref& ref, const MeetingRoomParams& params) {
        return std::make_shared<MeetingRoomNotifier>(ref, params);
    },
    {.name = QStringLiteral("meetingRoom"), .autoDispose = true}};

MeetingRoomNotifier::MeetingRoomNotifier(engine::Ref& ref, MeetingRoomParams params)
    : engine::StateNotifier<MeetingRoomState>(MeetingRoomState{}),
      params(std::move(params)),
      remote_(ref.read(meetingRoomRemoteProvider)),
      ws_(ref.read(meetingRoomSocketProvider)),
      env_(ref.read(meetingRoomEnvironmentProvider)),
      meetingId_(this->params.meetingId),
      password_(this->params.password),
      whiteboard_(env_.userId()),
      monitorInput_(std::make_shared<MonitorInputGuard>(env_.audioEndpoints, env_.preferences)) {
    MeetingRoomState initial;
    initial.myUserId = env_.userId();
    setState(std::move(initial));
    ref.onDispose([this] { _dispose(); });
    connect(&whiteboard_, &WhiteboardChannel::stateReceived, this,
            [this](const WhiteboardState& board) { _onRemoteWhiteboardState(board); });
    QMetaObject::invokeMethod(
        this, [this] { _join(); }, Qt::QueuedConnection);
}

MeetingRoomNotifier::~MeetingRoomNotifier() {
    _dispose();
}

void MeetingRoomNotifier::_dispose() {
    if (disposed_) return;
    disposed_ = true;
    _cleanup();
    toastTimers_.clear();
}

// ---- Join and refresh ---------------------------------------------------------------------------

QCoro::Task<void> MeetingRoomNotifier::_join() {
    QPointer<MeetingRoomNotifier> self(this);
    auto alive = [&self] { return self && !self->disposed_; };
    if (!alive()) co_return;
    MeetingRoomRemote& remote = remote_;
    const qint64 id = meetingId_;

    setState(state().copyWith({.status = RoomStatus::connecting, .clearError = true}));
    try {
        const std::optional<JoinMeetingResult> result = co_await remote.joinMeeting(id, password_);
        if (!alive()) co_return;
        if (!result) {
            setState(state().copyWith(
                {.status = RoomStatus::error, .error = text("meeting.joinMeetingFailed")}));
            co_return;
        }

        const ParticipantListReply members = co_await remote.listParticipants(id);
        if (!alive()) co_return;

        // A member who joins while a recording runs sees it; a host is not offered a second start.
        std::optional<qint64> recordingId;
        try {
            const std::optional<QJsonObject> active = co_await remote.getActiveRecording(id);
            if (active) {
                const qint64 activeId = qint64(active->value(QStringLiteral("id")).toDouble());
                if (activeId > 0) recordingId = activeId;
            }
        } catch (...) {
        }
        if (!alive()) co_return;

        const MeetingModel& meeting = result->meeting;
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
        setState(state().copyWith(joined));

        _handleRoleChanged(result->role);

        co_await _connectLiveKit(result->livekitUrl, result->livekitToken);
        if (!alive()) co_return;

        deviceReporter_.reset();
        if (env_.makeDeviceReporter) deviceReporter_ = env_.makeDeviceReporter();
        if (deviceReporter_) {
            deviceReporter_->report();
            deviceReporter_->startHeartbeat();
        }

        _subscribeWsEvents();
        ws_.send(QLatin1String(out::kSubscribe), _meetingData());

        refreshTimer_ =
            env_.clock->start(kRefreshInterval, true, [this] { _refreshParticipants(); });
    } catch (...) {
        if (!alive()) co_return;
        qDebug().noquote().nospace()
            << kLogPrefix << "join failed: " << failureText(std::current_exception());
        setState(state().copyWith(
            {.status = RoomStatus::error,
             .error = text("meeting.connectFailed", {failureText(std::current_exception())})}));
    }
}

QCoro::Task<void> MeetingRoomNotifier::_refreshParticipants() {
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

// ---- WebSocket events ---------------------------------------------------------------------------

void MeetingRoomNotifier::_subscribeWsEvents() {
    for (const QString& event : MeetingRoomEvents::names()) {
        wsHandlers_.emplace_back(event, ws_.on(event, [this, event](const QJsonObject& data) {
            _onMeetingEvent(event, data);
        }));
    }
    const QString reconnected = QStringLiteral("ws.reconnected");
    wsHandlers_.emplace_back(reconnected,
                             ws_.on(reconnected, [this](const QJsonObject&) { _onReconnected(); }));
}

void MeetingRoomNotifier::_onMeetingEvent(const QString& event, const QJsonObject& data) {
    if (disposed_) return;
    const MeetingRoomEvents::Context context{
        .meetingId = meetingId_, .now = env_.clock->now(), .handRaiseSerial = handRaiseSerial_ + 1};
    const MeetingEventOutcome outcome = MeetingRoomEvents::apply(event, data, state(), context);
    if (outcome.state) {
        if (outcome.state->lastHandRaised != state().lastHandRaised) ++handRaiseSerial_;
        setState(*outcome.state);
    }
    const MeetingEventEffects& effects = outcome.effects;
    if (effects.stopSpeaking) {
        _stopSpeakingHeartbeat();
        _stopDowngradeCountdown();
    }
    if (effects.muteLocalMic) _muteLocalMic();
    if (effects.ownRoleChanged) _handleRoleChanged(*effects.ownRoleChanged);
    if (effects.startCountdown) _startDowngradeCountdown();
    if (effects.fetchSignins) fetchSigninResults();
    if (effects.cleanup) _cleanup();
}

void MeetingRoomNotifier::_onReconnected() {
    // The server forgets the subscription with the connection; one sent while offline was lost.
    if (disposed_ || state().status != RoomStatus::connected) return;
    ws_.send(QLatin1String(out::kSubscribe), _meetingData());
}

// ---- Leaving ------------------------------------------------------------------------------------

QCoro::Task<bool> MeetingRoomNotifier::leave() {
    if (state().isHost()) throw std::runtime_error(text("meeting.hostCannotLeave").toStdString());
    QPointer<MeetingRoomNotifier> self(this);
    MeetingRoomRemote& remote = remote_;
    std::optional<QString> failure;
    try {
        if (!co_await remote.leaveMeeting(meetingId_)) failure = text("meeting.leaveRefused");
    } catch (...) {
        failure = text("meeting.leaveFailed", {failureText(std::current_exception())});
    }
    if (!self || self->disposed_) co_return !failure;
    _cleanup();
    if (failure) _notifyError(*failure);
    co_return !failure;
}

QCoro::Task<bool> MeetingRoomNotifier::endMeeting() {
    if (!state().isHost()) throw std::runtime_error(text("meeting.onlyHostCanEnd").toStdString());
    QPointer<MeetingRoomNotifier> self(this);
    MeetingRoomRemote& remote = remote_;
    std::optional<QString> failure;
    try {
        if (!co_await remote.forceEndMeeting(meetingId_)) failure = text("meeting.endRefused");
    } catch (...) {
        failure = text("meeting.endFailed", {failureText(std::current_exception())});
    }
    if (!self || self->disposed_) co_return !failure;
    if (failure) {
        // The meeting goes on for everybody; the host stays in it and may try again.
        _notifyError(*failure);
        co_return false;
    }
    setState(state().copyWith({.status = RoomStatus::ended}));
    _cleanup();
    co_return true;
}

void MeetingRoomNotifier::_cleanup() {
    _stopSpeakingHeartbeat();
    _stopDowngradeCountdown();
    hlsRetryTimer_.reset();
    refreshTimer_.reset();
    shareRecheckTimer_.reset();
    const auto handlers = std::exchange(wsHandlers_, {});
    for (const auto& [event, handler] : handlers) ws_.off(event, handler);
    ws_.send(QLatin1String(out::kUnsubscribe), _meetingData());
    _stopAllMonitorTracks();
    whiteboard_.attach(nullptr);
    if (auto room = std::exchange(room_, nullptr)) {
        QObject::disconnect(room.get(), nullptr, this, nullptr);
        room->dispose();
    }
    deviceReporter_.reset();
    videoSubscriptions_.reset();
}

// ---- Toasts and sending -------------------------------------------------------------------------

void MeetingRoomNotifier::_notifyError(const QString& message, std::chrono::milliseconds duration) {
    if (disposed_) return;
    pendingToast_ = message;
    const quint64 serial = ++toastSerial_;
    setState(state().copyWith({.error = message}));
    toastTimers_[serial] = env_.clock->start(duration, false, [this, serial, message] {
        toastTimers_.erase(serial);
        if (disposed_ || serial != toastSerial_ || state().error != message) return;
        pendingToast_.reset();
        setState(state().copyWith({.clearError = true}));
    });
}

bool MeetingRoomNotifier::_sendAction(const char* event, QJsonObject data) {
    QJsonObject frame = _meetingData();
    for (auto it = data.begin(); it != data.end(); ++it) frame.insert(it.key(), it.value());
    if (ws_.send(QLatin1String(event), frame)) return true;
    _notifyError(text("meeting.actionOffline"));
    return false;
}

QJsonObject MeetingRoomNotifier::_meetingData() const {
    return QJsonObject{{QStringLiteral("meeting_id"), meetingId_}};
}

QList<ParticipantModel> MeetingRoomNotifier::_withOwnMember(
    const ParticipantChanges& changes) const {
    QList<ParticipantModel> list;
    for (const ParticipantModel& p : state().participants) {
        list.append(p.userId == state().myUserId ? p.copyWith(changes) : p);
    }
    return list;
}

QString MeetingRoomNotifier::elapsedText() const {
    return state().elapsedText(env_.clock->now());
}

// ---- Speaking rights ----------------------------------------------------------------------------

void MeetingRoomNotifier::_handleRoleChanged(int role) {
    if (maySpeak(role)) {
        ++hlsSerial_;
        hlsRetryTimer_.reset();
        _startSpeakingHeartbeat();
        videoSubscriptions_.setHlsViewActive(false, room_.get());
        setState(state().copyWith(
            {.hlsUnavailable = false, .clearDowngradeRemaining = true, .clearHlsUrl = true}));
    } else if (role == meeting_role::kViewer) {
        _stopSpeakingHeartbeat();
        _stopDowngradeCountdown();
        setState(state().copyWith({.clearDowngradeRemaining = true}));
        _fetchHlsUrl();
    }
}

void MeetingRoomNotifier::_fetchHlsUrl() {
    hlsRetryTimer_.reset();
    setState(state().copyWith({.hlsUnavailable = false}));
    _tryHlsUrl(1, ++hlsSerial_);
}

QCoro::Task<void> MeetingRoomNotifier::_tryHlsUrl(int attempt, quint64 serial) {
    QPointer<MeetingRoomNotifier> self(this);
    std::optional<QString> url;
    try {
        url = co_await remote_.getHlsUrl(meetingId_);
    } catch (...) {
        qDebug().noquote().nospace() << kLogPrefix << "获取HLS地址失败(第" << attempt
                                     << "次): " << failureText(std::current_exception());
    }
    if (!self || self->disposed_ || serial != hlsSerial_ || state().myRole != meeting_role::kViewer)
        co_return;
    if (url && !url->isEmpty()) {
        setState(state().copyWith({.hlsUrl = *url}));
        videoSubscriptions_.setHlsViewActive(true, room_.get());
        co_return;
    }
    if (attempt < kHlsTries) {
        hlsRetryTimer_ = env_.clock->start(kHlsRetryDelay, false, [this, attempt, serial] {
            _tryHlsUrl(attempt + 1, serial);
        });
        co_return;
    }
    qDebug().noquote().nospace()
        << kLogPrefix << "HLS地址获取失败（3次重试后放弃，回退WebRTC宫格观看，等待下次角色变更重试）";
    setState(state().copyWith({.hlsUnavailable = true}));
}

void MeetingRoomNotifier::_startSpeakingHeartbeat() {
    _stopSpeakingHeartbeat();
    _sendSpeakingHeartbeat();
    heartbeatTimer_ =
        env_.clock->start(kSpeakingHeartbeatInterval, true, [this] { _sendSpeakingHeartbeat(); });
}

void MeetingRoomNotifier::_stopSpeakingHeartbeat() {
    heartbeatTimer_.reset();
}

void MeetingRoomNotifier::_sendSpeakingHeartbeat(bool force) {
    if (disposed_ || !(force || isSpeaking_)) return;
    ws_.send(QLatin1String(out::kSpeakingHeartbeat), _meetingData());
}

void MeetingRoomNotifier::_startDowngradeCountdown() {
    _stopDowngradeCountdown();
    downgradeTimer_ = env_.clock->start(kDowngradeTick, true, [this] { _onDowngradeTick(); });
}

void MeetingRoomNotifier::_stopDowngradeCountdown() {
    downgradeTimer_.reset();
}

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

void MeetingRoomNotifier::keepSpeaking() {
    if (!_sendAction(out::kSpeakingHeartbeat)) return;
    _stopDowngradeCountdown();
    setState(state().copyWith({.clearDowngradeRemaining = true}));
}

QCoro::Task<void> MeetingRoomNotifier::leaveSpeaking() {
    QPointer<MeetingRoomNotifier> self(this);
    _stopSpeakingHeartbeat();
    _stopDowngradeCountdown();
    setState(state().copyWith({.clearDowngradeRemaining = true}));
    if (!state().micEnabled) co_return;
    co_await quietly(setLocalMic(room_, false));
    if (!self || self->disposed_) co_return;
    QJsonObject data = _meetingData();
    data.insert(QStringLiteral("enable"), false);
    if (!ws_.send(QLatin1String(out::kMicToggle), data))
        _notifyError(text("meeting.offlineNotTold"));
    setState(
        state().copyWith({.participants = _withOwnMember({.micEnabled = 0}), .micEnabled = false}));
}

bool MeetingRoomNotifier::_isMediaConnected() const {
    return room_ && room_->isConnected();
}

void MeetingRoomNotifier::_muteLocalMic() {
    quietly(setLocalMic(room_, false));
}

// ---- Own devices and hand -----------------------------------------------------------------------

QCoro::Task<void> MeetingRoomNotifier::toggleMic() {
    QPointer<MeetingRoomNotifier> self(this);
    auto alive = [&self] { return self && !self->disposed_; };
    const bool on = !state().micEnabled;
    if (on) {
        if (!maySpeak(state().myRole)) co_return _notifyError(text("meeting.viewerNeedHand"));
        if (!_isMediaConnected()) co_return _notifyError(text("meeting.mediaNotConnectedMic"));
        if (!ws_.isConnected()) co_return _notifyError(text("meeting.actionOffline"));
        if (env_.applyMicInput) co_await quietly(env_.applyMicInput());
        if (!alive()) co_return;
    }
    const auto room = room_;
    try {
        co_await setLocalMic(room, on);
    } catch (...) {
        if (alive())
            _notifyError(text("meeting.micToggleFailed", {failureText(std::current_exception())}));
        co_return;
    }
    if (!alive()) co_return;
    QJsonObject data = _meetingData();
    data.insert(QStringLiteral("enable"), on);
    if (!ws_.send(QLatin1String(out::kMicToggle), data)) {
        if (on) {
            // The server was not told: take the microphone back, as if nothing had happened.
            quietly(setLocalMic(room, false));
            co_return _notifyError(text("meeting.actionOffline"));
        }
        _notifyError(text("meeting.offlineNotTold"));
    }
    setState(state().copyWith(
        {.participants = _withOwnMember({.micEnabled = on ? 1 : 0}), .micEnabled = on}));
}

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
    const auto room = room_;
    try {
        co_await setLocalCam(room, on);
    } catch (...) {
        if (alive())
            _notifyError(text("meeting.camToggleFailed", {failureText(std::current_exception())}));
        co_return;
    }
    if (!alive()) co_return;
    QJsonObject data = _meetingData();
    data.insert(QStringLiteral("enable"), on);
    if (!ws_.send(QLatin1String(out::kCamToggle), data)) {
        if (on) {
            quietly(setLocalCam(room, false));
            co_return _notifyError(text("meeting.actionOffline"));
        }
        _notifyError(text("meeting.offlineNotTold"));
    }
    setState(
        state().copyWith({.participants = _withOwnMember({.camEnabled = on ? 1 : 0}),
                          .camEnabled = on,
                          .roomVersion = room_ ? state().roomVersion + 1 : state().roomVersion}));
}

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
    _sendAction(out::kMute, {{QStringLiteral("user_id"), userId}});
}

void MeetingRoomNotifier::muteAll() {
    _sendAction(out::kMuteAll);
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
    _notifyError(text("meeting.signinStarted"));
    fetchSigninResults();
}

// ---- Spotlight and title ------------------------------------------------------------------------

void MeetingRoomNotifier::setSpotlight(std::optional<qint64> id, bool overShare) {
    if (!id) {
        setState(state().copyWith({.clearSpotlight = true, .clearSpotlightOverShare = true}));
        return;
    }
    setState(state().copyWith({.spotlightUserId = id, .spotlightOverShare = overShare}));
}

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

void MeetingRoomNotifier::_broadcastWhiteboardState(bool open) {
    if (!room_ || !room_->localParticipant()) return;
    const MeetingRoomState& s = state();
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
        if (id > 0) changes.activeRecordingId = id;
        if (!state().isRecording) changes.isRecording = true;
        setState(state().copyWith(changes));
    } catch (const ApiException& e) {
        if (!self || self->disposed_) co_return;
        _notifyError(e.message().isEmpty() ? text("meeting.startRecordFailed")
                                           : errMessage(e.code(), e.message()));
    } catch (...) {
        if (!self || self->disposed_) co_return;
        _notifyError(text("meeting.startRecordFailedWith", {failureText(std::current_exception())}));
    }
}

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
                text("meeting.getRecordingFailed", {failureText(std::current_exception())}));
            co_return;
        }
    }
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
        _notifyError(text("meeting.stopRecordFailedWith", {failureText(std::current_exception())}));
    }
}

QCoro::Task<void> MeetingRoomNotifier::fetchSigninResults() {
    if (!state().isHost()) co_return;
    QPointer<MeetingRoomNotifier> self(this);
    try {
        const QList<QJsonObject> list = co_await remote_.listSignins(meetingId_);
        if (!self || self->disposed_) co_return;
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
        if (e.code() == kAlreadySignedIn) {
            signedIn();
        } else {
            _notifyError(e.message().isEmpty() ? text("meeting.signinFailed")
                                               : errMessage(e.code(), e.message()));
        }
    } catch (...) {
        if (!self || self->disposed_) co_return;
        _notifyError(text("meeting.signinFailedWith", {failureText(std::current_exception())}));
    }
}

// ---- Screen share -------------------------------------------------------------------------------

QCoro::Task<void> MeetingRoomNotifier::toggleScreenShare() {
    if (!_isMediaConnected()) co_return _notifyError(text("meeting.mediaNotConnectedShare"));
    QPointer<MeetingRoomNotifier> self(this);
    auto alive = [&self] { return self && !self->disposed_; };
    const bool starting = !state().isScreenSharing;
    const auto local = room_->localParticipant();
    const auto engine = env_.mediaEngine ? env_.mediaEngine() : nullptr;
    try {
        if (!local) throw engine::media::MediaError(QStringLiteral("LiveKit room not connected"));
        if (starting) {
            using engine::media::DesktopSource;
            using engine::media::DesktopSourceKind;
            QList<DesktopSource> sources;
            QList<DesktopSourceKind> kinds;
            kinds.append(DesktopSourceKind::Screen);
            if (engine) sources = co_await engine->desktopSources(kinds);
            if (!alive()) co_return;
            // The picker: the first whole screen.
            const auto screen = std::find_if(sources.begin(), sources.end(), [](const auto& s) {
                return s.kind == DesktopSourceKind::Screen;
            });
            if (screen == sources.end())
                throw std::runtime_error(text("meeting.noScreenFound").toStdString());
            co_await local->setScreenShareEnabled(
                true, meeting_media::screenShareCaptureOptions(screen->id));
        } else {
            co_await local->setScreenShareEnabled(false);
        }
    } catch (...) {
        if (!alive()) co_return;
        const char* key = starting ? "meeting.shareStartFailed" : "meeting.shareStopFailed";
        _notifyError(text(key, {failureText(std::current_exception())}));
    }
    if (!alive()) co_return;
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

QCoro::Task<void> MeetingRoomNotifier::enableMonitor(CameraPlayItem source) {
    QPointer<MeetingRoomNotifier> self(this);
    if (isMonitorEnabled(source.channelId)) co_return;
    if (!ws_.isConnected()) co_return _notifyError(text("meeting.actionOffline"));
    const bool mine =
        source.sourceType == camera_source_type::kLocalDevice && source.isMine(state().myUserId);
    if (mine) {
        if (!room_ || !room_->localParticipant())
            throw std::runtime_error("LiveKit room not connected");
        co_await _startMonitorTrack(source);
        if (!self || self->disposed_) co_return;
    }
    QJsonObject data{{QStringLiteral("enable"), true},
                     {QStringLiteral("channel_id"), source.channelId},
                     {QStringLiteral("camera"), source.toJson()}};
    if (!_sendAction(out::kMonitorToggle, data)) {
        if (mine) _stopMonitorTrack(source.channelId);
        co_return;
    }
    QList<CameraPlayItem> cameras = state().activeCameras;
    cameras.append(source);
    setState(state().copyWith({.activeCameras = cameras}));
}

QCoro::Task<void> MeetingRoomNotifier::disableMonitor(qint64 channelId) {
    const auto& cameras = state().activeCameras;
    const auto it = std::find_if(cameras.begin(), cameras.end(),
                                 [&](const CameraPlayItem& c) { return c.channelId == channelId; });
    if (it == cameras.end()) co_return;
    const CameraPlayItem source = *it;
    QJsonObject data{{QStringLiteral("enable"), false},
                     {QStringLiteral("channel_id"), source.channelId},
                     {QStringLiteral("camera"), source.toJson()}};
    if (!_sendAction(out::kMonitorToggle, data)) co_return;
    QList<CameraPlayItem> rest;
    for (const CameraPlayItem& c : cameras) {
        if (c.channelId != channelId) rest.append(c);
    }
    setState(state().copyWith({.activeCameras = rest}));
    if (source.sourceType == camera_source_type::kLocalDevice && source.isMine(state().myUserId)) {
        co_await _stopMonitorTrack(channelId);
    }
}

// ---- Media room ---------------------------------------------------------------------------------

std::optional<QString> MeetingRoomNotifier::_buildWsFallback(const QString& url) {
    return buildWsFallback(url);
}

std::optional<qint64> MeetingRoomNotifier::_parseUserIdFromIdentity(const QString& identity) {
    return meeting_media::parseUserIdFromIdentity(identity);
}

QCoro::Task<void> MeetingRoomNotifier::_connectLiveKit(QString address, QString token) {
    if (address.isEmpty() || token.isEmpty()) co_return;
    if (!env_.mediaEngine || !env_.mediaEngine()) co_return;
    QPointer<MeetingRoomNotifier> self(this);
    const QString url = env_.normalizeMediaAddress ? env_.normalizeMediaAddress(address)
                                                   : normalizeMediaRoomAddress(address);
    const std::optional<QString> fallback = _buildWsFallback(url);
    bool connected = false;
    for (const QString& candidate : mediaRoomCandidates(url)) {
        connected = co_await _tryConnectLiveKit(candidate, token);
        if (!self) co_return;
        if (connected) break;
        liveKitLog(QStringLiteral("连接失败: url=") + candidate);
        room_.reset();
        if (disposed_) co_return;
    }
    if (!connected) {
        if (disposed_) co_return;
        const QString tried = fallback ? url + QStringLiteral(" / ") + *fallback : url;
        _notifyError(text("meeting.mediaServerFailed", {tried}), kMediaToastDuration);
        co_return;
    }
    if (disposed_) {
        // Closed while connecting: nothing stays connected behind the page.
        if (room_) room_->dispose();
        co_return;
    }
    whiteboard_.attach(room_);
    _notifyRoomChanged();
    _forceSubscribeExistingCameraTracks();
}

QCoro::Task<bool> MeetingRoomNotifier::_tryConnectLiveKit(QString url, QString token) {
    QPointer<MeetingRoomNotifier> self(this);
    std::shared_ptr<engine::media::MediaRoom> room;
    try {
        const engine::media::RoomOptions options =
            meeting_media::roomOptions(env_.baseRoomOptions ? env_.baseRoomOptions()
                                                            : engine::media::RoomOptions{});
        const auto engine = env_.mediaEngine ? env_.mediaEngine() : nullptr;
        if (!engine) throw engine::media::MediaError(QStringLiteral("no media engine"));
        room = engine->createRoom(options);
        room_ = room;
        _registerRoomEvents();
        co_await room->connect(url, token);
        if (!self) {
            room->dispose();
            co_return false;
        }
        if (self->disposed_) room->dispose();
        co_return true;
    } catch (...) {
        liveKitLog(QStringLiteral("connect(") + url + QStringLiteral(") 抛出异常: ") +
                   redacted(failureText(std::current_exception()), token));
    }
    if (room) {
        QObject::disconnect(room.get(), nullptr, self.data(), nullptr);
        try {
            co_await room->disconnect();
        } catch (...) {
        }
        room->dispose();
    }
    if (self && self->room_ == room) self->room_.reset();
    co_return false;
}

void MeetingRoomNotifier::_registerRoomEvents() {
    if (!room_) return;
    using namespace engine::media;
    MediaRoom* room = room_.get();
    auto tracksChanged = [this] {
        _refreshParticipants();
        _notifyRoomChanged();
        _checkScreenShareTracks();
    };
    connect(room, &MediaRoom::trackSubscribed, this, tracksChanged);
    connect(room, &MediaRoom::trackUnsubscribed, this, tracksChanged);
    connect(room, &MediaRoom::participantConnected, this, [this] {
        _refreshParticipants();
        // A newcomer has not heard the board being opened.
        if (state().isWhiteboardOpen) _broadcastWhiteboardState(true);
    });
    connect(room, &MediaRoom::participantDisconnected, this, [this] {
        _refreshParticipants();
        _checkScreenShareTracks();
    });
    connect(room, &MediaRoom::activeSpeakersChanged, this,
            [this](QList<std::shared_ptr<Participant>> speakers) {
                _onActiveSpeakersChanged(speakers);
            });
    auto localChanged = [this] {
        _notifyRoomChanged();
        _checkScreenShareTracks();
    };
    connect(room, &MediaRoom::localTrackPublished, this, localChanged);
    connect(room, &MediaRoom::localTrackUnpublished, this, localChanged);
    connect(room, &MediaRoom::trackPublished, this,
            [this](std::shared_ptr<RemoteTrackPublication> publication,
                   std::shared_ptr<RemoteParticipant>) {
                if (disposed_ || !publication) return;
                switch (publication->source()) {
                case TrackSource::ScreenShare:
                    if (!videoSubscriptions_.hlsViewActive()) publication->setSubscribed(true);
                    _checkScreenShareTracks();
                    _notifyRoomChanged();
                    break;
                case TrackSource::Microphone:
                    if (!videoSubscriptions_.hlsViewActive()) publication->setSubscribed(true);
                    break;
                case TrackSource::Camera:
                    videoSubscriptions_.applyDesiredState(room_.get());
                    _notifyRoomChanged();
                    break;
                default:
                    break;
                }
            });
    connect(room, &MediaRoom::trackUnpublished, this,
            [this](std::shared_ptr<RemoteTrackPublication> publication,
                   std::shared_ptr<RemoteParticipant>) {
                if (disposed_ || !publication) return;
                if (publication->source() == TrackSource::ScreenShare) _checkScreenShareTracks();
                if (publication->source() == TrackSource::Camera) _notifyRoomChanged();
            });
    // Data packets ("wb-" topics) are read by the whiteboard channel, attached after the connect.
    connect(room, &MediaRoom::trackSubscriptionFailed, this,
            [](std::shared_ptr<RemoteParticipant> participant, QString trackSid, QString reason) {
                liveKitLog(QStringLiteral("轨道订阅失败: participant=") +
                           (participant ? participant->identity() : QString()) +
                           QStringLiteral(", track=") + trackSid + QStringLiteral(", error=") +
                           reason);
            });
    connect(room, &MediaRoom::disconnected, this, [this](DisconnectReason reason) {
        liveKitLog(QStringLiteral("信令断开: reason=") + disconnectReasonName(reason));
        if (disposed_) return;
        // The sources cannot reach anyone any more; the default capture endpoint goes back.
        _stopAllMonitorTracks();
        _notifyRoomChanged();
    });
    connect(room, &MediaRoom::reconnecting, this,
            [] { liveKitLog(QStringLiteral("正在重连…")); });
    connect(room, &MediaRoom::reconnected, this, [this] {
        liveKitLog(QStringLiteral("重连成功"));
        _refreshParticipants();
        _notifyRoomChanged();
        _forceSubscribeExistingCameraTracks();
    });
}

void MeetingRoomNotifier::_notifyRoomChanged() {
    if (disposed_ || !room_) return;
    videoSubscriptions_.applyDesiredState(room_.get());
    setState(state().copyWith({.room = room_, .roomVersion = state().roomVersion + 1}));
}

void MeetingRoomNotifier::_forceSubscribeExistingCameraTracks() {
    if (!room_ || room_->isDisposed() || videoSubscriptions_.hlsViewActive()) return;
    try {
        for (const auto& participant : room_->remoteParticipants()) {
            const QString identity = participant->identity();
            for (const auto& publication : participant->remoteAudioTrackPublications()) {
                if (publication->track()) continue;
                publication->setSubscribed(true);
                liveKitLog(QStringLiteral("补偿订阅麦克风轨道: participant=") + identity);
            }
            if (videoSubscriptions_.refCount(identity) < 1) continue;
            for (const auto& publication : participant->remoteVideoTrackPublications()) {
                if (publication->source() == TrackSource::ScreenShare || publication->track())
                    continue;
                publication->setSubscribed(true);
                liveKitLog(QStringLiteral("补偿订阅摄像头轨道: participant=") + identity);
            }
        }
    } catch (...) {
        liveKitLog(QStringLiteral("补偿订阅异常: ") + failureText(std::current_exception()));
    }
}

void MeetingRoomNotifier::_checkScreenShareTracks() {
    if (disposed_ || !room_) return;
    bool own = false;
    if (const auto local = room_->localParticipant()) {
        for (const auto& publication : local->localTrackPublications()) {
            if (publication->source() == TrackSource::ScreenShare && !publication->isMuted() &&
                publication->track()) {
                own = true;
                break;
            }
        }
    }
    bool remote = false;
    std::optional<QString> user;
    if (!videoSubscriptions_.hlsViewActive()) {
        for (const auto& participant : room_->remoteParticipants()) {
            for (const auto& publication : participant->remoteVideoTrackPublications()) {
                if (publication->source() != TrackSource::ScreenShare || publication->isMuted() ||
                    !publication->track())
                    continue;
                remote = true;
                const std::optional<qint64> id = _parseUserIdFromIdentity(participant->identity());
                user = id ? QLatin1String(meeting_media::kIdentityPrefix) + QString::number(*id)
                          : participant->identity();
                break;
            }
            if (remote) break;
        }
    }
    MeetingRoomState::Changes changes{.isScreenSharing = own, .hasRemoteScreenShare = remote};
    if (remote)
        changes.screenShareUserId = user;
    else
        changes.clearScreenShareUser = true;
    if (!own && !remote) changes.clearSpotlightOverShare = true;
    setState(state().copyWith(changes));
    if ((own || remote) != shareActive_) {
        shareActive_ = own || remote;
        _notifyRoomChanged();
    }
}

void MeetingRoomNotifier::_onActiveSpeakersChanged(
    const QList<std::shared_ptr<engine::media::Participant>>& speakers) {
    QList<qint64> ids;
    for (const auto& speaker : speakers) {
        if (!speaker) continue;
        if (const auto id = _parseUserIdFromIdentity(speaker->identity())) ids.append(*id);
    }
    const auto local = room_ ? room_->localParticipant() : nullptr;
    const bool speaking =
        local && std::any_of(speakers.begin(), speakers.end(), [&](const auto& speaker) {
            return speaker && speaker->identity() == local->identity();
        });
    if (speaking != isSpeaking_) {
        isSpeaking_ = speaking;
        if (speaking) _sendSpeakingHeartbeat(true);
    }
    if (!disposed_) setState(state().copyWith({.speakingUserIds = ids}));
}

// ---- This computer's capture sources ------------------------------------------------------------

QCoro::Task<void> MeetingRoomNotifier::_startMonitorTrack(CameraPlayItem source) {
    if (!room_ || !room_->localParticipant())
        throw std::runtime_error("LiveKit room not connected");
    const auto engine = env_.mediaEngine ? env_.mediaEngine() : nullptr;
    if (!engine) throw std::runtime_error("LiveKit room not connected");
    QPointer<MeetingRoomNotifier> self(this);
    const auto local = room_->localParticipant();
    const qint64 channel = source.channelId;
    const QString deviceId = source.localDeviceId;

    std::shared_ptr<LocalVideoTrack> video =
        co_await engine->createCameraTrack(meeting_media::monitorCameraOptions(deviceId));
    std::shared_ptr<LocalTrackPublication> videoPub;
    std::exception_ptr failure;
    try {
        videoPub = co_await local->publishVideoTrack(
            video, meeting_media::monitorVideoPublishOptions(channel, deviceId));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await stopMonitorEntry<LocalVideoTrack>(nullptr, nullptr, video);
        std::rethrow_exception(failure);
    }
    if (!self || self->disposed_) {
        co_await stopMonitorEntry(local, videoPub, video);
        co_return;
    }
    monitorVideoTracks_[channel] = video;
    monitorVideoPubs_[channel] = videoPub;

    if (source.localAudioDeviceId.isEmpty()) co_return;
    const std::shared_ptr<MonitorInputGuard> input = monitorInput_;
    std::shared_ptr<LocalAudioTrack> audio;
    bool audioFailed = false;
    try {
        co_await input->switchTo(source.localAudioDeviceId);
        if (!self || self->disposed_) throw std::runtime_error("room closed");
        audio = co_await engine->createAudioTrack(meeting_media::monitorAudioOptions());
        if (!self || self->disposed_) throw std::runtime_error("room closed");
        const auto audioPub = co_await local->publishAudioTrack(
            audio, meeting_media::monitorAudioPublishOptions(channel, deviceId));
        if (!self || self->disposed_) {
            co_await stopMonitorEntry(local, audioPub, audio);
            throw std::runtime_error("room closed");
        }
        monitorAudioTracks_[channel] = audio;
        monitorAudioPubs_[channel] = audioPub;
    } catch (...) {
        qDebug().noquote().nospace() << "monitor audio track publish failed: "
                                     << failureText(std::current_exception());
        audioFailed = true;
    }
    if (audioFailed) {
        if (audio) co_await stopMonitorEntry<LocalAudioTrack>(nullptr, nullptr, audio);
        if (self && !self->disposed_) {
            self->monitorAudioTracks_.erase(channel);
            self->monitorAudioPubs_.erase(channel);
        } else {
            // The room went meanwhile and its clean-up did not see this source's audio.
            co_await input->restore();
        }
    }
}

QCoro::Task<void> MeetingRoomNotifier::_stopMonitorTrack(qint64 channelId) {
    const auto local = room_ ? room_->localParticipant() : nullptr;
    auto take = [channelId](auto& map) {
        auto node = map.extract(channelId);
        return node ? node.mapped() : nullptr;
    };
    const auto videoPub = take(monitorVideoPubs_);
    const auto video = take(monitorVideoTracks_);
    const auto audioPub = take(monitorAudioPubs_);
    const auto audio = take(monitorAudioTracks_);
    const bool lastAudio = monitorAudioTracks_.empty();
    const std::shared_ptr<MonitorInputGuard> input = monitorInput_;
    co_await stopMonitorEntry(local, videoPub, video);
    co_await stopMonitorEntry(local, audioPub, audio);
    if (lastAudio) co_await input->restore();
}

void MeetingRoomNotifier::_stopAllMonitorTracks() {
    std::vector<qint64> channels;
    for (const auto& [channel, _] : monitorVideoPubs_) channels.push_back(channel);
    for (const auto& [channel, _] : monitorAudioPubs_) {
        if (!monitorVideoPubs_.count(channel)) channels.push_back(channel);
    }
    const auto local = room_ ? room_->localParticipant() : nullptr;
    auto run = [](std::shared_ptr<LocalParticipant> local,
                  std::vector<std::pair<std::shared_ptr<LocalTrackPublication>,
                                        std::shared_ptr<LocalVideoTrack>>> videos,
                  std::vector<std::pair<std::shared_ptr<LocalTrackPublication>,
                                        std::shared_ptr<LocalAudioTrack>>> audios,
                  std::shared_ptr<MonitorInputGuard> input) -> QCoro::Task<void> {
        for (auto& [pub, track] : videos) co_await stopMonitorEntry(local, pub, track);
        for (auto& [pub, track] : audios) co_await stopMonitorEntry(local, pub, track);
        co_await input->restore();
    };
    std::vector<std::pair<std::shared_ptr<LocalTrackPublication>, std::shared_ptr<LocalVideoTrack>>>
        videos;
    std::vector<std::pair<std::shared_ptr<LocalTrackPublication>, std::shared_ptr<LocalAudioTrack>>>
        audios;
    for (qint64 channel : channels) {
        videos.emplace_back(monitorVideoPubs_[channel], monitorVideoTracks_[channel]);
        if (monitorAudioPubs_.count(channel))
            audios.emplace_back(monitorAudioPubs_[channel], monitorAudioTracks_[channel]);
    }
    monitorVideoPubs_.clear();
    monitorVideoTracks_.clear();
    monitorAudioPubs_.clear();
    monitorAudioTracks_.clear();
    run(local, std::move(videos), std::move(audios), monitorInput_);
}

}  // namespace app
