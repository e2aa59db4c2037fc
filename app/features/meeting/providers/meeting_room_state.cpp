/*
 * Builds each new room state as a changed copy of the old one and derives the host flag and the
 * elapsed time from a state. copyWith starts from a full copy and overwrites just what Changes
 * names, so the source stays as it was and members without an entry in Changes, such as myUserId,
 * carry over. The copy is shallow for the media room: old and new state share one object.
 */
#include "features/meeting/providers/meeting_room_state.h"

namespace app {

namespace {

// A present value is written even when it is false, zero or an empty list; absence alone means
// keep.
template <class T>
void take(T& field, const std::optional<T>& value) {
    if (value) field = *value;
}

// Since an absent value means keep, emptying an optional field takes the separate flag.
template <class T>
void takeOrClear(std::optional<T>& field, const std::optional<T>& value, bool clear) {
    if (clear) {
        field.reset();
    } else if (value) {
        field = value;
    }
}

// Two is the least width, not a limit: 5 gives "05" and 120 gives "120".
QString twoDigits(qint64 value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

}  // namespace

MeetingRoomState MeetingRoomState::copyWith(const Changes& c) const {
    MeetingRoomState next = *this;
    take(next.status, c.status);
    // There is no clear flag here, so copyWith can replace a meeting but not remove it.
    if (c.meeting) next.meeting = c.meeting;
    take(next.participants, c.participants);
    take(next.myRole, c.myRole);
    take(next.micEnabled, c.micEnabled);
    take(next.camEnabled, c.camEnabled);
    take(next.handRaised, c.handRaised);
    takeOrClear(next.error, c.error, c.clearError);
    take(next.signedIn, c.signedIn);
    take(next.showSigninPrompt, c.showSigninPrompt);
    take(next.signinResults, c.signinResults);
    takeOrClear(next.spotlightUserId, c.spotlightUserId, c.clearSpotlight);
    if (c.clearSpotlightOverShare) {
        next.spotlightOverShare = false;
    } else {
        take(next.spotlightOverShare, c.spotlightOverShare);
    }
    take(next.speakingUserIds, c.speakingUserIds);
    take(next.mutedAll, c.mutedAll);
    take(next.isRecording, c.isRecording);
    takeOrClear(next.activeRecordingId, c.activeRecordingId, c.clearActiveRecording);
    // A present but null pointer is also taken, which is how a state lets go of its media room.
    take(next.room, c.room);
    take(next.roomVersion, c.roomVersion);
    take(next.isAudioOnly, c.isAudioOnly);
    take(next.isScreenSharing, c.isScreenSharing);
    take(next.hasRemoteScreenShare, c.hasRemoteScreenShare);
    takeOrClear(next.screenShareUserId, c.screenShareUserId, c.clearScreenShareUser);
    take(next.isWhiteboardOpen, c.isWhiteboardOpen);
    take(next.hasRemoteWhiteboard, c.hasRemoteWhiteboard);
    takeOrClear(next.hlsUrl, c.hlsUrl, c.clearHlsUrl);
    takeOrClear(next.downgradeRemaining, c.downgradeRemaining, c.clearDowngradeRemaining);
    take(next.hlsUnavailable, c.hlsUnavailable);
    take(next.remoteEnded, c.remoteEnded);
    if (c.lastHandRaised) next.lastHandRaised = c.lastHandRaised;
    take(next.activeCameras, c.activeCameras);
    return next;
}

bool MeetingRoomState::isHost() const {
    // A hostId of 0 counts as not named. A named host decides alone, even when myRole says
    // otherwise.
    if (meeting && meeting->hostId != 0) return meeting->hostId == myUserId;
    return myRole == meeting_role::kHost;
}

QString MeetingRoomState::elapsedText(const QDateTime& now) const {
    if (!meeting) return QStringLiteral("00:00:00");
    const QDateTime start = meeting->actualStartAt.value_or(meeting->startAt);
    const qint64 ms = start.msecsTo(now);
    // Tested on milliseconds, because a start less than a second ahead would already divide to 0.
    if (ms < 0) return QStringLiteral("00:00:00");
    const qint64 seconds = ms / 1000;
    // For 3725000 ms, seconds is 3725: 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, so
    // "01:02:05".
    return QStringLiteral("%1:%2:%3")
        .arg(twoDigits(seconds / 3600), twoDigits(seconds / 60 % 60), twoDigits(seconds % 60));
}

}  // namespace app
