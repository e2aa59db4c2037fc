#pragma once

#include <QDateTime>
#include <chrono>
#include <functional>
#include <memory>

namespace app {

// A timer started by a RoomClock; destroying the handle cancels it.
class RoomTimer {
public:
    virtual ~RoomTimer();
};

// The wall clock and the timers of a meeting room, so that tests can move time by hand.
class RoomClock {
public:
    virtual ~RoomClock();

    virtual QDateTime now() const = 0;
    // Calls |callback| once after |delay|, or every |delay| when |repeat|; stops when the handle
    // goes.
    virtual std::unique_ptr<RoomTimer> start(std::chrono::milliseconds delay, bool repeat,
                                             std::function<void()> callback) = 0;

    // The real clock: the local time and QTimer on the calling thread.
    static std::shared_ptr<RoomClock> system();
};

}  // namespace app
