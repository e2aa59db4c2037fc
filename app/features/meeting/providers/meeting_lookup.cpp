/*
 * Finds a meeting by its code: it asks the lister for the scheduled and the in-progress meetings,
 * joins the replies and searches them, turning refusals and exceptions into a failure text in the
 * result.
 */
#include "features/meeting/providers/meeting_lookup.h"

#include "core/i18n/err_message.h"
#include "core/network/failure_message.h"

namespace app::meeting_lookup {

std::optional<MeetingModel> find(const QList<MeetingModel>& candidates, const QString& code) {
    for (const MeetingModel& m : candidates) {
        if (m.code == code) return m;
    }
    return std::nullopt;
}

QCoro::Task<LookupResult> lookup(MeetingLister lister, QString code) {
    QList<MeetingModel> candidates;
    try {
        // The search waits for both replies, so a refused second request fails the lookup even
        // when the first list held the code.
        for (int status : {meeting_status::kScheduled, meeting_status::kInProgress}) {
            const MeetingListReply reply = co_await lister(kLookupPageSize, status);
            // A refusal is not an empty list: the code may well exist.
            if (reply.refused())
                co_return LookupResult{
                    .failure = errMessage(reply.refusal->code, reply.refusal->message),
                    .refused = true};
            candidates += reply.list;
        }
    } catch (...) {
        co_return LookupResult{.failure = FailureMessage::shown(
                                   std::current_exception(), QStringLiteral("[Meeting] lookup"))};
    }
    co_return LookupResult{.meeting = find(candidates, code)};
}

}  // namespace app::meeting_lookup
