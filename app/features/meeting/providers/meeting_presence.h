#pragma once

#include <QCoroTask>
#include <QPointer>
#include <functional>
#include <utility>
#include <vector>

#include "engine/state/provider.h"

namespace app {

class MeetingRoomNotifier;

// The meeting rooms of the run, from their construction to their disposal, and which of them are
// joined. The notification service's in-meeting flag follows it: true exactly while some room is
// joined, however rooms replace one another. The end of the session departs from every room
// through it, the joined and the joining alike.
class MeetingPresence {
public:
    // Told the new value of the in-meeting flag whenever it changes.
    using Sink = std::function<void(bool inMeeting)>;

    // Without a sink: NotificationService::inMeeting.
    explicit MeetingPresence(Sink sink = {});

    void add(MeetingRoomNotifier* room);
    void setJoined(MeetingRoomNotifier* room, bool joined);
    void remove(MeetingRoomNotifier* room);

    bool inMeeting() const;

    // While a call's media is live, every joined room, and a room joined meanwhile, pauses its
    // microphone and its sound (MeetingRoomNotifier::setCallLive).
    void setCallLive(bool live);
    bool callLive() const { return callLive_; }
    int roomCount() const;

    // Every room alive departs (MeetingRoomNotifier::depart); the server hears of each joined
    // one when |tellServer|. Completes when the leave requests have been answered.
    QCoro::Task<void> departAll(bool tellServer);

private:
    void publish();

    Sink sink_;
    std::vector<std::pair<QPointer<MeetingRoomNotifier>, bool>> rooms_;
    bool published_ = false;
    bool callLive_ = false;
};

extern const engine::Provider<MeetingPresence> meetingPresenceProvider;

}  // namespace app
