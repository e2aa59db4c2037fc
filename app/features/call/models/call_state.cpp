#include "features/call/models/call_state.h"

namespace app {

bool isLivePhase(CallPhase phase) {
    return phase == CallPhase::calling || phase == CallPhase::ringing ||
           phase == CallPhase::connecting || phase == CallPhase::active;
}

CallState CallState::outgoing(CallPeer peer, int callType) {
    CallState s;
    s.phase = CallPhase::calling;
    s.isCaller = true;
    s.callId = 0;
    s.callType = callType;
    s.peer = std::move(peer);
    return s;
}

CallState CallState::ended(const QString& reason) const {
    CallState s = *this;
    s.phase = CallPhase::ended;
    s.endReason = reason;
    return s;
}

}  // namespace app
