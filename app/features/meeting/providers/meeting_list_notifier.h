#pragma once

#include <QCoroTask>
#include <functional>
#include <memory>

#include "engine/state/provider.h"
#include "engine/state/state_notifier.h"
#include "features/meeting/models/meeting_model.h"
#include "features/meeting/providers/meeting_list_state.h"
#include "features/meeting/services/meeting_api.h"

namespace app {

// One page of the meetings of |status|; the run's lister is MeetingApi::listMeetings.
using MeetingLister = std::function<QCoro::Task<MeetingListReply>(int pageSize, int status)>;

// The meetings tab's lists for the whole life of the state container. Nothing loads until a
// screen calls refresh.
class MeetingListNotifier : public engine::StateNotifier<MeetingListState> {
public:
    // Each status asks for the first page only.
    static constexpr int kPageSize = 100;

    explicit MeetingListNotifier(MeetingLister lister);

    // Reloads the four statuses together. Never fails: a failed or refused request keeps the
    // lists that were shown and sets error to the "meeting.loadFailed" text.
    QCoro::Task<void> refresh();

    // Puts a freshly created meeting into its group: ongoing at the front, upcoming by start time;
    // any other status changes nothing. Clears error.
    void addMeeting(const MeetingModel& meeting);

private:
    MeetingLister lister_;
    // Coroutines still running when the notifier goes stop at their next step.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

extern const engine::Provider<MeetingListNotifier> meetingListProvider;

}  // namespace app
