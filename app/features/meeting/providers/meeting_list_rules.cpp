/*
 * Orders the meeting groups and picks the error text of one reload, keeping no state of its own:
 * lists and replies come in as arguments and new values go out.
 */
#include "features/meeting/providers/meeting_list_rules.h"

#include <algorithm>

#include "core/i18n/err_message.h"

namespace app::meeting_list {

QList<MeetingModel> upcomingOrder(QList<MeetingModel> meetings) {
    std::stable_sort(meetings.begin(), meetings.end(),
                     [](const MeetingModel& a, const MeetingModel& b) { return a.startAt < b.startAt; });
    return meetings;
}

QList<MeetingModel> historyOrder(const QList<MeetingModel>& ended,
                                 const QList<MeetingModel>& cancelled) {
    QList<MeetingModel> all = ended + cancelled;
    std::stable_sort(all.begin(), all.end(),
                     [](const MeetingModel& a, const MeetingModel& b) { return a.startAt > b.startAt; });
    return all;
}

std::optional<QString> firstRefusal(const Replies& replies) {
    // The order here decides which reason is shown: if upcoming and cancelled are both refused,
    // the text of upcoming is returned.
    for (const MeetingListReply* reply :
         {&replies.ongoing, &replies.upcoming, &replies.ended, &replies.cancelled}) {
        if (reply->refused()) return errMessage(reply->refusal->code, reply->refusal->message);
    }
    return std::nullopt;
}

}  // namespace app::meeting_list
