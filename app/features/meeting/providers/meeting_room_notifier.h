#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/network/ws_handler_registry.h"
#include "engine/state/family.h"
#include "engine/state/state_notifier.h"
#include "features/meeting/models/meeting_room_params.h"
#include "features/meeting/providers/meeting_media.h"
#include "features/meeting/providers/meeting_room_state.h"
#include "features/meeting/whiteboard/whiteboard_channel.h"

namespace engine {
class Ref;
}

namespace app {

class MeetingPresence;
class MeetingRoomRemote;
class MeetingRoomSocket;
class RoomTimer;
struct MeetingRoomEnvironment;

// One meeting in progress, from the join to the clean-up: it joins over REST, connects the media
// room, follows the meeting's WebSocket events, refreshes the members every 30 s and sends this
// member's actions. Built by meetingRoomProvider; the join starts on the next event-loop turn.
// The live media (media room, tracks, capture sources, device reports) belong to its
// MeetingMedia, which the clean-up closes; the run's MeetingPresence knows the room from its
// construction to its disposal.
//
// Toasts: a message shown through the state's error stays kToastDuration (each its own, whatever
// else changes meanwhile) unless a newer toast replaces it.
//
// Member actions are only taken when the server can be told: with the socket offline an action
// shows the "meeting.actionOffline" toast and changes nothing. Turning the own microphone, camera
// or capture source off is the exception: it always happens in the media room, and the toast says
// that the server was not told.
class MeetingRoomNotifier : public QObject, public engine::StateNotifier<MeetingRoomState> {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRefreshInterval{30'000};
    static constexpr std::chrono::milliseconds kToastDuration{3'000};
    static constexpr std::chrono::milliseconds kMediaToastDuration{6'000};
    static constexpr std::chrono::milliseconds kSpeakingHeartbeatInterval{2'000};
    static constexpr std::chrono::milliseconds kDowngradeTick{1'000};
    static constexpr int kHlsTries = 3;
    static constexpr std::chrono::milliseconds kHlsRetryDelay{3'000};
    // The share is looked at again this long after a start or stop, in case the media room says
    // nothing.
    static constexpr std::chrono::milliseconds kShareRecheckDelay{500};
    static constexpr auto kLogPrefix = "[MeetingRoom] ";

    MeetingRoomNotifier(engine::Ref& ref, MeetingRoomParams params);
    ~MeetingRoomNotifier() override;

    const MeetingRoomParams params;

    // Leaves the meeting and cleans up. A host cannot leave: that throws with the
    // "meeting.hostCannotLeave" text and changes nothing. True when the server confirmed; when it
    // refused or could not be reached the room still cleans up, shows why as a toast and gives
    // false.
    QCoro::Task<bool> leave();
    // Ends the meeting for everybody (host only; else throws with "meeting.onlyHostCanEnd").
    // True when the server ended it: the room is then ended and cleaned up. A refused or failed
    // request shows why as a toast, gives false and leaves the room as it was.
    QCoro::Task<bool> endMeeting();

    // The own devices and hand. Turning on needs the speaking right and a connected media room.
    QCoro::Task<void> toggleMic();
    QCoro::Task<void> toggleCam();
    void toggleHand();
    // Answers a downgrade warning: this member is still speaking.
    void keepSpeaking();
    // Gives the speaking right up: the countdown stops and the microphone goes off.
    QCoro::Task<void> leaveSpeaking();
    // A call of this user is live: the meeting neither hears it nor plays along. The microphone
    // goes off as if pressed and stays off afterwards; the meeting's sound comes back.
    void setCallLive(bool live);

    // Host commands; the server's events bring their effect.
    void muteParticipant(qint64 userId);
    // Whether the command went out (offline it says so instead).
    bool muteAll();
    void kickParticipant(qint64 userId);
    void approveHand(qint64 userId);
    void startSignin();
    // The host's sign-in list; nothing for anybody else.
    QCoro::Task<void> fetchSigninResults();
    // Answers the sign-in prompt; an earlier sign-in of this member counts as done.
    QCoro::Task<void> submitSignin();

    // Shares this computer's first screen, or stops the own share.
    QCoro::Task<void> toggleScreenShare();

    // Starts the server recording, or stops the running one (host only). One request at a time:
    // a press while one is in flight does nothing.
    QCoro::Task<void> toggleRecording();

    // The video layouts' spotlight: a member's user id, or minus a monitor source's channel id.
    void setSpotlight(std::optional<qint64> id, bool overShare = false);
    // The title the server accepted for this meeting.
    void updateMeetingTitle(const QString& title);

    // Opens or closes the shared whiteboard here and tells the others.
    void toggleWhiteboard();

    // Monitor sources shown in the meeting. A source of this computer is published first (once:
    // a press while it is being published does nothing); that failure reaches the caller and
    // nothing is listed or sent.
    QCoro::Task<void> enableMonitor(CameraPlayItem source);
    QCoro::Task<void> disableMonitor(qint64 channelId);
    bool isMonitorEnabled(qint64 channelId) const;

    // The user goes elsewhere (another meeting, the end of the session): the room's media, timers
    // and subscriptions end at once and the room does nothing more. With |tellServer| the server
    // then hears that this member left (a host too: the meeting goes on without them). Never
    // throws.
    QCoro::Task<void> depart(bool tellServer);

    QString elapsedText() const;
    int participantCount() const { return state().participantCount(); }

    // Which remote video this room receives; the tiles retain and release through it.
    VideoSubscriptionManager& videoSubscriptions() { return media_.subscriptions(); }
    // The whiteboard's packets over this room's media room.
    WhiteboardChannel& whiteboard() { return whiteboard_; }

private:
    // True once the server has counted this member in (the join reply), even when the room was
    // cleaned up meanwhile.
    QCoro::Task<bool> _join();
    QCoro::Task<void> _refreshParticipants();
    // A member who joins late: the capture sources already published are listed as enabled.
    QCoro::Task<void> _catchUpCameras();
    void _subscribeWsEvents();
    void _onMeetingEvent(const QString& event, const QJsonObject& data);
    void _onReconnected();
    // Reads the meeting again after the socket was down and applies what its lost events changed:
    // the end, a removal, the own role and a mute.
    QCoro::Task<void> _catchUp();
    void _cleanup();
    QCoro::Task<void> _startRecording();
    // Tells the media room whether the whiteboard is open; nothing without a local participant.
    void _broadcastWhiteboardState(bool open);
    void _onRemoteWhiteboardState(const WhiteboardState& board);
    QCoro::Task<void> _stopRecording();
    void _dispose();

    // Shows |text| as the toast for |duration|.
    void _notifyError(const QString& text, std::chrono::milliseconds duration = kToastDuration);
    // Sends a member action; offline it shows the offline toast and gives false.
    bool _sendAction(const char* event, QJsonObject data = {});
    QJsonObject _meetingData() const;

    void _handleRoleChanged(int role);
    void _startSpeakingHeartbeat();
    void _stopSpeakingHeartbeat();
    void _sendSpeakingHeartbeat(bool force = false);
    void _startDowngradeCountdown();
    void _stopDowngradeCountdown();
    void _onDowngradeTick();
    // A viewer watches the server's live stream when it has one: up to kHlsTries asks, kHlsRetryDelay
    // apart; without it the viewer watches the media room's grid until the next role change.
    void _fetchHlsUrl();
    QCoro::Task<void> _tryHlsUrl(int attempt, quint64 serial);

    // The media room of the join reply: its address, then the plain fallback; a failure of both
    // is a toast, and the meeting goes on without media.
    QCoro::Task<void> _connectLiveKit(QString url, QString token);
    static std::optional<QString> _buildWsFallback(const QString& url);
    void _onMediaChanged(int reactions);
    void _notifyRoomChanged();
    void _forceSubscribeExistingCameraTracks();
    void _checkScreenShareTracks();
    void _onActiveSpeakersChanged(const QList<qint64>& userIds, bool localSpeaking);
    static std::optional<qint64> _parseUserIdFromIdentity(const QString& identity);

    bool _isMediaConnected() const;
    void _muteLocalMic();
    // Sets the own member's record in the list.
    QList<ParticipantModel> _withOwnMember(const ParticipantChanges& changes) const;

    MeetingRoomRemote& remote_;
    MeetingRoomSocket& ws_;
    const MeetingRoomEnvironment& env_;
    const qint64 meetingId_;
    const std::optional<QString> password_;

    MeetingPresence& presence_;
    bool disposed_ = false;
    // Set by the clean-up: a join still running stops at its next step.
    bool cleanedUp_ = false;
    // Raised each time a call goes live: a microphone press begun before does not turn it on.
    quint64 callsLive_ = 0;
    // The join, from its start to its end; a departure takes it over to wait for its reply.
    std::optional<QCoro::Task<bool>> joining_;
    std::optional<QString> pendingToast_;
    quint64 toastSerial_ = 0;
    std::map<quint64, std::unique_ptr<RoomTimer>> toastTimers_;
    std::vector<std::pair<QString, WsHandlerId>> wsHandlers_;
    std::unique_ptr<RoomTimer> heartbeatTimer_;
    bool isSpeaking_ = false;
    std::unique_ptr<RoomTimer> downgradeTimer_;
    std::unique_ptr<RoomTimer> hlsRetryTimer_;
    quint64 hlsSerial_ = 0;  // a newer role change ends an older fetch
    std::unique_ptr<RoomTimer> refreshTimer_;
    std::unique_ptr<RoomTimer> shareRecheckTimer_;
    quint64 handRaiseSerial_ = 0;
    bool recordingRequestInFlight_ = false;
    WhiteboardChannel whiteboard_;
    bool shareActive_ = false;
    MeetingMedia media_;
};

// One room per (meeting, password) while something watches it; the last watcher going away
// disposes it (it leaves the meeting's events, drops the media room and stops its timers).
extern const engine::Family<MeetingRoomNotifier, MeetingRoomParams> meetingRoomProvider;

}  // namespace app
