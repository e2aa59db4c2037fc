#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/network/ws_handler_registry.h"
#include "engine/state/provider.h"
#include "engine/state/state_notifier.h"
#include "features/call/models/call_state.h"
#include "features/call/services/call_clock.h"
#include "features/call/services/call_media.h"
#include "features/call/services/call_ring.h"

namespace engine {
class Ref;
}
namespace engine::media {
class MediaRoom;
}

namespace app {

// The one-to-one calls of the session: places calls, receives invitations, answers, rejects, cancels
// and hangs up, follows the other side through the signalling events of the application
// WebSocket, joins the call's media room (its CallMedia) and rings while a call waits for an
// answer. There is at most one call at a time; every end of a call on this side goes through
// endLocal(), and the end of the session through endForSession().
class CallController : public engine::StateNotifier<CallState> {
public:
    static constexpr std::chrono::milliseconds kRingDelay{500};
    // How long the end text stays before the state returns to idle.
    static constexpr std::chrono::milliseconds kEndedHold{1600};
    // An accepted call that is not active by then is given up.
    static constexpr std::chrono::milliseconds kConnectWatchdog{20000};
    static constexpr std::chrono::milliseconds kRoomConnectLimit = CallMedia::kRoomConnectLimit;
    static constexpr std::chrono::milliseconds kDisconnectWait = CallMedia::kDisconnectWait;
    static constexpr std::chrono::milliseconds kTick{1000};
    // "error" codes that belong to calls.
    static constexpr int kFirstCallError = 50001;
    static constexpr int kLastCallError = 50010;
    // Of those, the ones that refuse a request about a call the server has numbered (no such
    // call, call over, not in this call, answered elsewhere): they never answer an invitation.
    static constexpr int kNumberedCallErrors[] = {50003, 50004, 50005, 50007};
    // Whether an "error" of |code| can be the server's answer to an invitation.
    static bool answersInvitation(int code);

    static constexpr auto kInviteEvent = "call.invite";
    static constexpr auto kCancelEvent = "call.cancel";
    static constexpr auto kRejectEvent = "call.reject";
    static constexpr auto kAcceptEvent = "call.accept";
    static constexpr auto kHangupEvent = "call.hangup";

    // What the controller reaches outside itself; empty members take the run's (the WebSocket
    // client, the router, NotificationService, the media engine with the device settings, the
    // event loop's clock).
    struct Links {
        // False when the WebSocket is not connected (nothing was sent).
        std::function<bool(const QString& event, const QJsonObject& data)> send{};
        std::function<void(const QString& event, const WsHandlerId& handler)> on{};
        std::function<void(const QString& event, const WsHandlerId& handler)> off{};
        // Pushes the call page; throws when the router cannot.
        std::function<void()> openCallPage{};
        std::function<void(const QString& body, const QString& title)> notifyIncomingCall{};
        std::function<void()> cancelIncomingCall{};
        std::function<bool()> inBackground{};
        std::function<void()> bringToFront{};
        // A new media room with the device settings' options.
        std::function<std::shared_ptr<engine::media::MediaRoom>()> createRoom{};
        // Makes the chosen microphone the system's default capture device.
        std::function<QCoro::Task<void>()> applyMicInput{};
        std::function<QString(const QString& url)> normalizeUrl{};
        std::shared_ptr<CallClock> clock{};
        CallRing::Options ring{};
        // While a call's media is live (CallMedia::Links::setLive).
        std::function<void(bool live)> setCallLive{};
    };

    explicit CallController(engine::Ref& ref);
    explicit CallController(Links links);
    ~CallController() override;

    CallController(const CallController&) = delete;
    CallController& operator=(const CallController&) = delete;

    // Places a call (type 1 audio, 2 video) unless one is live; opens the call screen and invites
    // the peer. Without a connected socket the call ends at once.
    void startCall(const QString& peerAvatarUrl, qint64 peerUserId, const QString& peerName,
                   int callType);
    QCoro::Task<void> accept();
    void reject();
    void cancel();
    void hangup();

    // Only while active (the camera only in a video call). A switch that fails keeps the state
    // true to the device and says so in the state's notice.
    QCoro::Task<void> toggleMic();
    QCoro::Task<void> toggleCam();
    // The loudspeaker preference has no meaning on the desktop.
    QCoro::Task<void> toggleSpeaker();

    // The call page tells when it is on screen.
    void pageOpened() { pageOpen_ = true; }
    void pageClosed() { pageOpen_ = false; }

    // The session ends: a live call is given up (the peer told as the phase needs, while the
    // socket is still there), its media and timers stop, and the controller is idle at once, so
    // that nothing of this call reaches the next sign-in. No invitation rings after it.
    void endForSession();
    // How many sessions have ended under this controller: a page tells its own session's end.
    int sessionEnds() const { return sessionEnds_; }
    // Expires when the controller goes: what outlives it (a closing call page) lets go then.
    std::weak_ptr<const void> lifetime() const { return life_; }

private:
    struct Life {};
    // An invitation sent and not yet answered by the server, oldest first.
    struct PendingInvite {
        bool cancelled = false;
    };

    void subscribeWs();
    void unsubscribeWs();
    void onInviteAck(const QJsonObject& data);
    void onInvited(const QJsonObject& data);
    void onAcceptAck(const QJsonObject& data);
    void onAccepted(const QJsonObject& data);
    void onRejected(const QJsonObject& data);
    void onCancelled(const QJsonObject& data);
    void onEnded(const QJsonObject& data);
    void onBusy();
    void onError(const QJsonObject& data);
    void onWsReconnected();
    // An event of the current call: it names a call id, the same as the call's.
    bool isForThisCall(const QJsonObject& data) const;
    // The oldest invitation still waiting for the server; false when none is.
    bool takePendingInvite(PendingInvite& invite);

    // |tellServer|: this side gives the call up, and the peer must hear of it.
    void endLocal(const QString& reason, bool tellServer = false);
    // The server is told that this side left the call, so that the peer stops waiting.
    void tellServerEnded();
    void startEndTimer();
    void cancelEndTimer() { endTimer_.reset(); }
    void startConnectWatchdog();
    void cancelConnectWatchdog() { connectWatchdog_.reset(); }
    void scheduleRing(CallPhase phase);
    void openCallPage();
    bool send(const char* event, const QJsonObject& data);

    QCoro::Task<void> connectRoom(QString url, QString token, bool autoActivate);
    void attachRoomEvents(engine::media::MediaRoom& room, qint64 callId);
    void bumpRoom(qint64 callId);
    void activate();
    void teardownMedia();
    static QCoro::Task<bool> requestMicPermission();
    void startRing();
    void startIncomingRing();
    void stopRing();

    Links links_;
    std::shared_ptr<Life> life_ = std::make_shared<Life>();
    CallMedia media_;
    CallClock::Timer ticker_;
    CallClock::Timer endTimer_;
    CallClock::Timer connectWatchdog_;
    CallClock::Timer ringDelay_;
    bool pageOpen_ = false;
    int sessionEnds_ = 0;
    std::vector<std::pair<QString, WsHandlerId>> wsHandlers_;
    CallRing ring_;
    std::deque<PendingInvite> pendingInvites_;
    bool sessionEnding_ = false;
};

// Created on the first read in a session and disposed with the session's scope (after
// endForSession()); the next session builds its own.
extern const engine::Provider<CallController> callControllerProvider;

}  // namespace app
