/*
 * Works out the range and starting values for the pickers by converting the given moment to local
 * time first, so that the dates are the ones on the user's calendar.
 */
#include "features/meeting/widgets/scheduling/meeting_picker_bounds.h"

namespace app {

MeetingPickerBounds MeetingPickerBounds::forStart(const QDateTime& now) {
    const QDateTime local = now.toLocalTime();
    return {local.date(), local.date(), local.addSecs(kStartRangeSeconds).date(), local.time()};
}

MeetingPickerBounds MeetingPickerBounds::forEnd(const std::optional<QDateTime>& startAt,
                                                const QDateTime& now) {
    const QDateTime base = (startAt ? *startAt : now).toLocalTime();
    // A start at 2025-03-07 09:05 gives 2025-04-06 as the last date and 10:05 as the time.
    return {base.date(), base.date(), base.addSecs(kEndRangeSeconds).date(),
            base.addSecs(kEndOffsetSeconds).time()};
}

QDateTime MeetingPickerBounds::combine(QDate date, QTime time) {
    return QDateTime(date, QTime(time.hour(), time.minute()), Qt::LocalTime);
}

}  // namespace app
