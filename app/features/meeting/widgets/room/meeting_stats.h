#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "features/meeting/models/meeting_model.h"

namespace app {

struct MeetingRoomState;

// The figures of an ended meeting that the end page shows, taken before the end changes the room.
struct MeetingStats {
    QString title;
    int participantCount = 0;
    qint64 durationSeconds = 0;  // never negative
    std::optional<MeetingModel> meeting;

    // |title| is the one the room page was opened with; the duration runs from the actual start
    // (else the scheduled one) to |now|, in whole seconds.
    static MeetingStats fromState(const MeetingRoomState& state, const QString& title,
                                  const QDateTime& now);
};

}  // namespace app
