#include "features/meeting/widgets/room/meeting_stats.h"

#include "features/meeting/providers/meeting_room_state.h"

namespace app {

MeetingStats MeetingStats::fromState(const MeetingRoomState& state, const QString& title,
                                     const QDateTime& now) {
    MeetingStats stats{.title = title,
                       .participantCount = state.participantCount(),
                       .durationSeconds = 0,
                       .meeting = state.meeting};
    if (!state.meeting) return stats;
    const QDateTime start = state.meeting->actualStartAt.value_or(state.meeting->startAt);
    if (!start.isValid()) return stats;
    // Compared as instants, so a start read with an offset and the local "now" agree.
    const qint64 ms = start.msecsTo(now);
    stats.durationSeconds = ms > 0 ? ms / 1000 : 0;
    return stats;
}

}  // namespace app
