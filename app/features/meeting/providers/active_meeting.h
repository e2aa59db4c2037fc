#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/state/provider.h"
#include "engine/state/state_notifier.h"
#include "engine/state/subscription.h"
#include "features/meeting/models/meeting_room_params.h"

namespace engine {
class ProviderContainer;
}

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
    MeetingRoomParams roomParams() const { return MeetingRoomParams{meetingId, password}; }

    friend bool operator==(const ActiveMeeting&, const ActiveMeeting&) = default;
};

// Holds the embedded meeting, or none (none at start). Openers in a wide window set a new record
// with visible true; the shell and the meeting's private chat hide and show it; leaving the
// meeting ends it.
//
// Once its room page has been shown, the meeting's room lives as long as the record, not as long
// as the page. Opening another meeting, here or as a page of its own, leaves the held room first,
// with a leave request (a host's too: they go to the other meeting). Room pages of their own give
// way to each other the same way: one meeting at a time, wherever it was started.
class ActiveMeetingNotifier : public engine::StateNotifier<std::optional<ActiveMeeting>> {
public:
    // Without a container no room is ever held.
    explicit ActiveMeetingNotifier(engine::ProviderContainer* container = nullptr);
    ~ActiveMeetingNotifier() override;

    // Replaces any meeting held before.
    void open(ActiveMeeting meeting);
    // Nothing when there is no meeting or the flag is unchanged.
    void setVisible(bool visible);
    void exit();
    // A room page of its own opens |params|: the active meeting ends. Another meeting's held room
    // is left; the same meeting's room goes on under the new page. Every room page of its own
    // opened before is told too.
    void yieldTo(const MeetingRoomParams& params);
    // A room page of its own: told through |giveWay| of the rooms opened by the room pages of
    // their own that come after it, for as long as |page| lives.
    void watchYields(std::weak_ptr<void> page,
                     std::function<void(const MeetingRoomParams& opened)> giveWay);

    // The embedded room page of the active meeting calls this when it is built: from then on the
    // record keeps the room of |params| alive. Nothing when |params| is not the active meeting's.
    void holdRoom(const MeetingRoomParams& params);
    bool holdsRoom() const { return held_.has_value(); }

private:
    void releaseRoom(bool leave);

    engine::ProviderContainer* container_;
    std::optional<MeetingRoomParams> held_;
    engine::Subscription hold_;
    struct OwnPage {
        std::weak_ptr<void> alive;
        std::function<void(const MeetingRoomParams&)> giveWay;
    };
    std::vector<OwnPage> ownPages_;
};

extern const engine::Provider<ActiveMeetingNotifier> activeMeetingProvider;

}  // namespace app
