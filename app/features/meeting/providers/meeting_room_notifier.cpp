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
#include "engine/media/local_participant.h"
#include "engine/media/local_video_track.h"
#include "engine/media/media_room.h"
#include "engine/state/provider_container.h"
#include "features/im/providers/failure_text.h"
#include "features/meeting/providers/meeting_device_reporter.h"
#include "features/meeting/providers/meeting_room_environment.h"
#include "features/meeting/providers/meeting_room_events.h"
#include "features/meeting/providers/meeting_room_remote.h"
#include "features/meeting/providers/meeting_room_socket.h"
#include "features/meeting/providers/room_clock.h"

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
    auto local = room->localParticipant();
    co_await local->setCameraEnabled(on);
    if (on) co_return;
    // Off stops every local video, screen share and monitor sources included.
    for (const auto& publication : local->localVideoTrackPublications()) {
        if (auto track = publication->localVideoTrack()) co_await track->stop();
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
      password_(this->params.password) {
    MeetingRoomState initial;
    initial.myUserId = env_.userId();
    setState(std::move(initial));
    ref.onDispose([this] { _dispose(); });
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

        if (env_.connectMedia && !result->livekitUrl.isEmpty() && !result->livekitToken.isEmpty()) {
            std::shared_ptr<engine::media::MediaRoom> room =
                co_await env_.connectMedia(result->livekitUrl, result->livekitToken);
            if (!alive()) {
                if (room) room->dispose();
                co_return;
            }
            if (room) {
                room_ = room;
                setState(state().copyWith({.room = room, .roomVersion = state().roomVersion + 1}));
            }
        }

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
    refreshTimer_.reset();
    const auto handlers = std::exchange(wsHandlers_, {});
    for (const auto& [event, handler] : handlers) ws_.off(event, handler);
    ws_.send(QLatin1String(out::kUnsubscribe), _meetingData());
    if (auto room = std::exchange(room_, nullptr)) room->dispose();
    deviceReporter_.reset();
    if (env_.stopMonitorTrack) {
        for (const CameraPlayItem& source : state().activeCameras) {
            if (source.sourceType == camera_source_type::kLocalDevice &&
                source.isMine(state().myUserId)) {
                quietly(env_.stopMonitorTrack(source.channelId));
            }
        }
    }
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
        if (!env_.startMonitorTrack)
            throw std::runtime_error("local capture sources cannot be published");
        co_await env_.startMonitorTrack(room_, source);
        if (!self || self->disposed_) co_return;
    }
    QJsonObject data{{QStringLiteral("enable"), true},
                     {QStringLiteral("channel_id"), source.channelId},
                     {QStringLiteral("camera"), source.toJson()}};
    if (!_sendAction(out::kMonitorToggle, data)) {
        if (mine && env_.stopMonitorTrack) quietly(env_.stopMonitorTrack(source.channelId));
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
    if (source.sourceType == camera_source_type::kLocalDevice && source.isMine(state().myUserId) &&
        env_.stopMonitorTrack) {
        co_await env_.stopMonitorTrack(channelId);
    }
}

}  // namespace app
