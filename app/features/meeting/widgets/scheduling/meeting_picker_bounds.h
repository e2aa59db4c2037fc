#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <optional>

namespace app {

// What the date and time pickers of the schedule form offer: the first, initial and last date
// of the date picker and the time the time picker starts at. All in local time.
struct MeetingPickerBounds {
    static constexpr qint64 kStartRangeSeconds = 365LL * 24 * 3600;
    static constexpr qint64 kEndRangeSeconds = 30LL * 24 * 3600;
    static constexpr qint64 kEndOffsetSeconds = 3600;

    QDate first{};
    QDate initial{};
    QDate last{};
    QTime initialTime{};

    // From today for a year, at the current time of day.
    static MeetingPickerBounds forStart(const QDateTime& now);
    // From the start (today without one) for 30 days, an hour after it.
    static MeetingPickerBounds forEnd(const std::optional<QDateTime>& startAt, const QDateTime& now);

    // The local time of |date| at |time|, seconds dropped.
    static QDateTime combine(QDate date, QTime time);

    bool operator==(const MeetingPickerBounds&) const = default;
};

}  // namespace app
