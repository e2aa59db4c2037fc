#include "features/meeting/providers/active_meeting.h"

namespace app {

const engine::Provider<ActiveMeetingNotifier> activeMeetingProvider{
    [](engine::Ref&) { return std::make_shared<ActiveMeetingNotifier>(); },
    {.name = QStringLiteral("activeMeeting")}};

ActiveMeeting ActiveMeeting::copyWith(bool visibleValue) const {
    ActiveMeeting copy = *this;
    copy.visible = visibleValue;
    return copy;
}

bool ActiveMeeting::sameMeetingAs(const ActiveMeeting& other) const {
    return meetingId == other.meetingId && title == other.title && code == other.code &&
           password == other.password;
}

ActiveMeetingNotifier::ActiveMeetingNotifier() : StateNotifier(std::nullopt) {}

void ActiveMeetingNotifier::open(ActiveMeeting meeting) {
    setState(std::move(meeting));
}

void ActiveMeetingNotifier::setVisible(bool visible) {
    if (!state() || state()->visible == visible) return;
    setState(state()->copyWith(visible));
}

void ActiveMeetingNotifier::exit() {
    setState(std::nullopt);
}

}  // namespace app
