#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "features/call/models/call_peer.h"

namespace engine::media {
class MediaRoom;
}

namespace app {

// In this order: the call page picks its texts and buttons by it.
enum class CallPhase { idle, calling, ringing, connecting, active, ended };

namespace call_type {
inline constexpr int kAudio = 1;
inline constexpr int kVideo = 2;
}  // namespace call_type

// A call is being set up or is in progress.
bool isLivePhase(CallPhase phase);

struct CallState;

// What CallState::copyWith changes; an empty member keeps the current value. The caller flag and
// the call type are fixed when a call's record is built.
struct CallStateChanges {
    std::optional<CallPhase> phase{};
    std::optional<qint64> callId{};
    std::optional<qint64> conversationId{};
    std::optional<CallPeer> peer{};
    std::optional<QString> livekitUrl{};
    std::optional<QString> livekitToken{};
    std::optional<QString> endReason{};
    std::optional<int> elapsedSeconds{};
    std::optional<bool> micEnabled{};
    std::optional<bool> camEnabled{};
    std::optional<bool> speakerOn{};
    std::optional<std::shared_ptr<engine::media::MediaRoom>> room{};
    std::optional<int> roomVersion{};
    // A passing message for the user; any change that does not pass one clears it.
    std::optional<QString> notice{};
    // Drops the media room whatever |room| says.
    bool clearRoom = false;
};

// The one call of the controller; every change builds a new record.
struct CallState {
    CallPhase phase = CallPhase::idle;
    bool isCaller = true;
    qint64 callId = 0;  // 0 until the server assigns one
    qint64 conversationId = 0;
    int callType = call_type::kAudio;
    CallPeer peer{};
    QString livekitUrl{};
    QString livekitToken{};
    QString endReason{};  // shown while the phase is ended
    int elapsedSeconds = 0;
    bool micEnabled = true;
    bool camEnabled = true;
    bool speakerOn = false;
    std::shared_ptr<engine::media::MediaRoom> room{};
    // Raised whenever the media room changes, so that video views attach their tracks again.
    int roomVersion = 0;
    // Something the user should know now (a device switch that failed); shown once.
    QString notice{};

    // The resting record the controller starts with and returns to.
    static CallState idle() { return {}; }
    // A new call, built whole: every field not given is idle.
    static CallState fresh(CallPhase phase, bool isCaller, qint64 callId, qint64 conversationId,
                           int callType, CallPeer peer);
    // A call this user places: phase calling, every other field idle.
    static CallState outgoing(CallPeer peer, int callType);

    bool isVideo() const { return callType == call_type::kVideo; }

    CallState copyWith(const CallStateChanges& changes) const;
    // The same call ended for |reason|, without its media room.
    CallState ended(const QString& reason) const;

    friend bool operator==(const CallState&, const CallState&) = default;
};

}  // namespace app
