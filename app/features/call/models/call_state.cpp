/*
 * Builds call records by value: a change copies the current record and overwrites what was given,
 * so a record someone still holds stays as it was.
 */
#include "features/call/models/call_state.h"

namespace app {

bool isLivePhase(CallPhase phase) {
    return phase == CallPhase::calling || phase == CallPhase::ringing ||
           phase == CallPhase::connecting || phase == CallPhase::active;
}

CallState CallState::fresh(CallPhase phase, bool isCaller, qint64 callId, qint64 conversationId,
                           int callType, CallPeer peer) {
    CallState s;
    s.phase = phase;
    s.isCaller = isCaller;
    s.callId = callId;
    s.conversationId = conversationId;
    s.callType = callType;
    s.peer = std::move(peer);
    return s;
}

CallState CallState::outgoing(CallPeer peer, int callType) {
    return fresh(CallPhase::calling, true, 0, 0, callType, std::move(peer));
}

CallState CallState::copyWith(const CallStateChanges& c) const {
    CallState s = *this;
    if (c.phase) s.phase = *c.phase;
    if (c.callId) s.callId = *c.callId;
    if (c.conversationId) s.conversationId = *c.conversationId;
    if (c.peer) s.peer = *c.peer;
    if (c.livekitUrl) s.livekitUrl = *c.livekitUrl;
    if (c.livekitToken) s.livekitToken = *c.livekitToken;
    if (c.endReason) s.endReason = *c.endReason;
    if (c.elapsedSeconds) s.elapsedSeconds = *c.elapsedSeconds;
    if (c.micEnabled) s.micEnabled = *c.micEnabled;
    if (c.camEnabled) s.camEnabled = *c.camEnabled;
    if (c.speakerOn) s.speakerOn = *c.speakerOn;
    // clearRoom wins over room. The reset gives up only this record's share: the room lives on
    // while an older copy holds it.
    if (c.clearRoom)
        s.room.reset();
    else if (c.room)
        s.room = *c.room;
    if (c.roomVersion) s.roomVersion = *c.roomVersion;
    // Not carried over like the other fields: a change of elapsedSeconds alone also empties the
    // notice.
    s.notice = c.notice.value_or(QString());
    return s;
}

// The version rises in the step that drops the room, say from 3 to 4, so views that compare it
// look up their tracks again and let the old ones go.
CallState CallState::ended(const QString& reason) const {
    return copyWith({.phase = CallPhase::ended,
                     .endReason = reason,
                     .roomVersion = roomVersion + 1,
                     .clearRoom = true});
}

}  // namespace app
