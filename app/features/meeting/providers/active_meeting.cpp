/*
 * Keeps at most one embedded meeting and, apart from it, a listener that keeps that meeting's room
 * alive. open() comes before holdRoom(), which takes only the current meeting's params. held_ and
 * hold_ are set together and given up together in releaseRoom(): with leave true the room is
 * departed before the listener goes, with false just the listener goes. yieldTo() ends the meeting
 * in favour of a page of its own and tells the pages registered through watchYields().
 */
#include "features/meeting/providers/active_meeting.h"

#include <QCoroTask>

#include "engine/state/provider_container.h"
#include "features/meeting/providers/meeting_room_notifier.h"

namespace app {

namespace {

// Leaves |params|' room: its media stop at once and the server is told; the room is held until
// that is done.
QCoro::Task<void> leaveRoom(engine::ProviderContainer& container, MeetingRoomParams params,
                            engine::Subscription hold) {
    co_await container.read(meetingRoomProvider(params)).depart(true);
    hold.cancel();
}

}  // namespace

const engine::Provider<ActiveMeetingNotifier> activeMeetingProvider{
    [](engine::Ref& ref) { return std::make_shared<ActiveMeetingNotifier>(&ref.container()); },
    {.name = QStringLiteral("activeMeeting")}};

ActiveMeeting ActiveMeeting::copyWith(bool visibleValue) const {
    ActiveMeeting copy = *this;
    copy.visible = visibleValue;
    return copy;
}

// visible is left out; a field added to ActiveMeeting must be compared here too if it identifies
// the meeting.
bool ActiveMeeting::sameMeetingAs(const ActiveMeeting& other) const {
    return meetingId == other.meetingId && title == other.title && code == other.code &&
           password == other.password;
}

ActiveMeetingNotifier::ActiveMeetingNotifier(engine::ProviderContainer* container)
    : StateNotifier(std::nullopt), container_(container) {}

ActiveMeetingNotifier::~ActiveMeetingNotifier() = default;

void ActiveMeetingNotifier::open(ActiveMeeting meeting) {
    if (held_ && !(held_ == meeting.roomParams())) releaseRoom(true);
    setState(std::move(meeting));
}

void ActiveMeetingNotifier::setVisible(bool visible) {
    if (!state() || state()->visible == visible) return;
    setState(state()->copyWith(visible));
}

void ActiveMeetingNotifier::exit() {
    // The room page that called this still watches the room until it goes.
    releaseRoom(false);
    setState(std::nullopt);
}

void ActiveMeetingNotifier::yieldTo(const MeetingRoomParams& params) {
    // A copy: a page told may go, or open another, meanwhile.
    std::erase_if(ownPages_, [](const OwnPage& page) { return page.alive.expired(); });
    const std::vector<OwnPage> pages = ownPages_;
    for (const OwnPage& page : pages)
        if (!page.alive.expired()) page.giveWay(params);
    // Read only after the pages were told, since a callback may have changed the meeting.
    if (!state()) return;
    releaseRoom(!(state()->roomParams() == params));
    setState(std::nullopt);
}

// A page that registers before its own yieldTo() call is told of its own room too.
void ActiveMeetingNotifier::watchYields(
    std::weak_ptr<void> page, std::function<void(const MeetingRoomParams& opened)> giveWay) {
    std::erase_if(ownPages_, [](const OwnPage& own) { return own.alive.expired(); });
    ownPages_.push_back(OwnPage{std::move(page), std::move(giveWay)});
}

void ActiveMeetingNotifier::holdRoom(const MeetingRoomParams& params) {
    if (!container_ || !state() || !(state()->roomParams() == params)) return;
    if (held_ == params) return;
    releaseRoom(true);
    held_ = params;
    // The empty callback is enough: the listener is there to keep the room alive.
    hold_ = container_->listen(meetingRoomProvider(params),
                               [](const MeetingRoomState&, const MeetingRoomState&) {});
}

void ActiveMeetingNotifier::releaseRoom(bool leave) {
    if (!held_) return;
    // held_ is cleared before the departure starts, so the params are copied out first. Without
    // leave, the local hold goes out of scope on return.
    const MeetingRoomParams params = *held_;
    held_.reset();
    engine::Subscription hold = std::move(hold_);
    if (leave && container_) leaveRoom(*container_, params, std::move(hold));
}

}  // namespace app
