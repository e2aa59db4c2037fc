#pragma once

#include <QString>
#include <optional>

#include "engine/state/provider.h"
#include "engine/state/state_notifier.h"

namespace app {

// The meeting held inside the main window (wide layout only).
struct ActiveMeeting {
    qint64 meetingId = 0;
    QString title;
    QString code;
    std::optional<QString> password;
    bool visible = true;

    ActiveMeeting copyWith(bool visibleValue) const;

    // The same meeting, whatever its visibility: the embedded room is kept for it.
    bool sameMeetingAs(const ActiveMeeting& other) const;

    friend bool operator==(const ActiveMeeting&, const ActiveMeeting&) = default;
};

// Holds the embedded meeting, or none (none at start). Openers in a wide window set a new record
// with visible true; the shell and the meeting's private chat hide and show it; leaving the
// meeting ends it.
class ActiveMeetingNotifier : public engine::StateNotifier<std::optional<ActiveMeeting>> {
public:
    ActiveMeetingNotifier();

    // Replaces any meeting held before.
    void open(ActiveMeeting meeting);
    // Nothing when there is no meeting or the flag is unchanged.
    void setVisible(bool visible);
    void exit();
};

extern const engine::Provider<ActiveMeetingNotifier> activeMeetingProvider;

}  // namespace app
