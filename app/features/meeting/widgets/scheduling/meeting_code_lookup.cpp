/*
 * Searches two meeting lists for a code by exact text comparison, so the caller has to pass it
 * already reduced to digits.
 */
#include "features/meeting/widgets/scheduling/meeting_code_lookup.h"

namespace app {

MeetingCodeLookup MeetingCodeLookup::find(const MeetingListReply& ongoing,
                                          const MeetingListReply& upcoming, const QString& code) {
    MeetingCodeLookup result;
    for (const MeetingListReply* reply : {&ongoing, &upcoming}) {
        for (const MeetingModel& meeting : reply->list) {
            if (meeting.code == code) {
                result.meeting = meeting;
                return result;
            }
        }
    }
    // When both lists were refused, the ongoing one's refusal is the one reported.
    result.refusal = ongoing.refused() ? ongoing.refusal : upcoming.refusal;
    return result;
}

}  // namespace app
