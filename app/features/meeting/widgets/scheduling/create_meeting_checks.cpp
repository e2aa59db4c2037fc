#include "features/meeting/widgets/scheduling/create_meeting_checks.h"

namespace app {

std::optional<QString> CreateMeetingDraft::firstFailure() const {
    if (title.trimmed().isEmpty()) return QStringLiteral("meeting.titleRequired");
    if (!startAt) return QStringLiteral("meeting.startTimeRequired");
    // A meeting that ends before (or as) it starts would be listed with a negative length.
    if (endAt && *endAt <= *startAt) return QStringLiteral("meeting.endBeforeStart");
    if (hasPassword && password.trimmed().isEmpty()) return QStringLiteral("meeting.passwordHint");
    return std::nullopt;
}

}  // namespace app
