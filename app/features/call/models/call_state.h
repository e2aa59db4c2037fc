#pragma once

#include <QString>

#include "features/call/models/call_peer.h"

namespace app {

// In this order: the call page picks its texts and buttons by it.
enum class CallPhase { idle, calling, ringing, connecting, active, ended };

namespace call_type {
inline constexpr int kAudio = 1;
inline constexpr int kVideo = 2;
}  // namespace call_type

// A call is being set up or is in progress.
bool isLivePhase(CallPhase phase);

// The one call of the controller; every change builds a new record.
struct CallState {
    CallPhase phase = CallPhase::idle;
    bool isCaller = true;
    qint64 callId = 0;  // 0 until the server assigns one
    int callType = call_type::kAudio;
    CallPeer peer{};
    QString endReason{};  // shown while the phase is ended
    bool micEnabled = true;
    bool camEnabled = true;
    bool speakerOn = false;

    // The resting record the controller starts with and returns to.
    static CallState idle() { return {}; }
    // A call this user places: phase calling, every other field idle.
    static CallState outgoing(CallPeer peer, int callType);

    // The same call ended for |reason|.
    CallState ended(const QString& reason) const;

    friend bool operator==(const CallState&, const CallState&) = default;
};

}  // namespace app
