#pragma once

#include <QJsonObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

#include "engine/state/provider.h"
#include "engine/state/state_notifier.h"
#include "features/call/models/call_state.h"

namespace engine {
class Ref;
}

namespace app {

// The one-to-one call state machine of the run. It places calls; answering, the signalling events
// and the media side come later.
class CallController : public engine::StateNotifier<CallState> {
public:
    static constexpr std::chrono::milliseconds kRingDelay{500};
    // How long the end text stays before the state returns to idle.
    static constexpr std::chrono::milliseconds kEndedHold{1600};
    static constexpr auto kInviteEvent = "call.invite";

    // What the controller reaches outside itself; the default binds the run's WebSocket client
    // and router.
    struct Links {
        // False when the WebSocket is not connected (nothing was sent).
        std::function<bool(const QString& event, const QJsonObject& data)> send;
        std::function<void()> openCallPage;
        // The outgoing ring tone; no sound is played yet.
        std::function<void()> startRing;
    };

    explicit CallController(engine::Ref& ref);
    explicit CallController(Links links);

    CallController(const CallController&) = delete;
    CallController& operator=(const CallController&) = delete;

    // Places a call (type 1 audio, 2 video) unless one is being set up or is live; opens the
    // call screen and invites the peer. Without a connected socket the call ends at once.
    void startCall(const QString& peerAvatarUrl, qint64 peerUserId, const QString& peerName,
                   int callType);

private:
    void endLocal(const QString& reason);

    Links links_;
    QTimer ringDelay_;
    QTimer endTimer_;
};

// Created on the first read and kept for the whole run.
extern const engine::Provider<CallController> callControllerProvider;

}  // namespace app
