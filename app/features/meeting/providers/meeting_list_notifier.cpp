/*
 * Loads the meeting list in four requests, one per status, and publishes it as one state.
 * refresh() starts them all, gathers each through settle(), and then either sets an error or
 * replaces the three groups together, ended and cancelled meetings sharing the history.
 * addMeeting() puts a single meeting into the current state without a request.
 */
#include "features/meeting/providers/meeting_list_notifier.h"

#include <exception>

#include "core/i18n/i18n.h"
#include "core/network/failure_message.h"
#include "engine/state/provider_container.h"
#include "features/meeting/providers/meeting_list_rules.h"

namespace app {

namespace {

// Waits for |request| and keeps the first failure of a reload.
QCoro::Task<MeetingListReply> settle(QCoro::Task<MeetingListReply> request,
                                     std::exception_ptr& failure) {
    // A failed request yields an empty reply instead of throwing, so the requests after it are
    // still awaited. failure belongs to refresh(), which outlives this call because it awaits it.
    try {
        co_return co_await std::move(request);
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    co_return MeetingListReply{};
}

}  // namespace

MeetingListNotifier::MeetingListNotifier(MeetingLister lister)
    : engine::StateNotifier<MeetingListState>(MeetingListState{}), lister_(std::move(lister)) {}

QCoro::Task<void> MeetingListNotifier::refresh() {
    // The notifier can be destroyed during the waits; this local weak pointer can still be asked
    // then, while members cannot.
    const std::weak_ptr<const bool> alive = alive_;
    setState(state().copyWith({.isLoading = true}));

    // All four start here and run together.
    QCoro::Task<MeetingListReply> ongoing = lister_(kPageSize, meeting_status::kInProgress);
    QCoro::Task<MeetingListReply> upcoming = lister_(kPageSize, meeting_status::kScheduled);
    QCoro::Task<MeetingListReply> ended = lister_(kPageSize, meeting_status::kEnded);
    QCoro::Task<MeetingListReply> cancelled = lister_(kPageSize, meeting_status::kCancelled);

    std::exception_ptr failure;
    meeting_list::Replies replies;
    // Awaited in a fixed order, so the failure kept is the first by group, not by time: if ended
    // fails after 1 s and ongoing after 3 s, ongoing's is shown.
    replies.ongoing = co_await settle(std::move(ongoing), failure);
    replies.upcoming = co_await settle(std::move(upcoming), failure);
    replies.ended = co_await settle(std::move(ended), failure);
    replies.cancelled = co_await settle(std::move(cancelled), failure);
    if (alive.expired()) co_return;

    // A refused request is a failure too: its group would otherwise look empty.
    std::optional<QString> reason =
        failure ? std::optional(FailureMessage::shown(failure, QStringLiteral("[Meeting] list")))
                : meeting_list::firstRefusal(replies);
    if (reason) {
        setState(state().copyWith(
            {.isLoading = false, .error = tr(QStringLiteral("meeting.loadFailed"), {*reason})}));
        co_return;
    }
    setState(state().copyWith(
        {.ongoing = std::move(replies.ongoing.list),
         .upcoming = meeting_list::upcomingOrder(std::move(replies.upcoming.list)),
         .history = meeting_list::historyOrder(replies.ended.list, replies.cancelled.list),
         .isLoading = false}));
}

// A running meeting goes to the front as it is, a scheduled one through the same ordering as a
// reload. Other statuses change nothing.
void MeetingListNotifier::addMeeting(const MeetingModel& meeting) {
    if (meeting.status == meeting_status::kInProgress) {
        setState(state().copyWith({.ongoing = QList<MeetingModel>{meeting} + state().ongoing}));
    } else if (meeting.status == meeting_status::kScheduled) {
        setState(state().copyWith(
            {.upcoming = meeting_list::upcomingOrder(QList<MeetingModel>{meeting} + state().upcoming)}));
    }
}

const engine::Provider<MeetingListNotifier> meetingListProvider{
    [](engine::Ref& ref) {
        // The API is read at each request so that a rebuilt HTTP client is picked up.
        return std::make_shared<MeetingListNotifier>(
            [&ref](int pageSize, int status) {
                return ref.read(meetingApiProvider).listMeetings(pageSize, status);
            });
    },
    {.name = QStringLiteral("meetingList")}};

}  // namespace app
