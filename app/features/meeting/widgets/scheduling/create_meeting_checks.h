#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace app {

// What the schedule form holds when the user presses create.
struct CreateMeetingDraft {
    QString title{};
    std::optional<QDateTime> startAt{};
    std::optional<QDateTime> endAt{};
    bool hasPassword = false;
    QString password{};

    // The text key of the first failing check, in the order topic, start, end, password; none
    // when the meeting can be created.
    std::optional<QString> firstFailure() const;
};

}  // namespace app
