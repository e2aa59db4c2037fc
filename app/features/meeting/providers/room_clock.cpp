/*
 * Supplies the room's time from the system clock and runs each timer on a QTimer of its own. The
 * returned handle owns that QTimer, so the caller must keep the handle for as long as it wants
 * callbacks. The starting thread needs a running event loop for them to arrive.
 */
#include "features/meeting/providers/room_clock.h"

#include <QTimer>

namespace app {

namespace {

// The QTimer is deleted later, so a handle may be dropped from inside its own callback.
class QtRoomTimer final : public RoomTimer {
public:
    QtRoomTimer(std::chrono::milliseconds delay, bool repeat, std::function<void()> callback)
        : timer_(new QTimer) {
        timer_->setSingleShot(!repeat);
        timer_->setInterval(delay);
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(callback));
        timer_->start();
    }
    ~QtRoomTimer() override {
        timer_->stop();
        // The QTimer outlives this handle until the event loop deletes it, so the connection is
        // cut now to keep the callback from running in between.
        QObject::disconnect(timer_, nullptr, nullptr, nullptr);
        timer_->deleteLater();
    }

private:
    QTimer* timer_;
};

class SystemRoomClock final : public RoomClock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::unique_ptr<RoomTimer> start(std::chrono::milliseconds delay, bool repeat,
                                     std::function<void()> callback) override {
        return std::make_unique<QtRoomTimer>(delay, repeat, std::move(callback));
    }
};

}  // namespace

RoomTimer::~RoomTimer() = default;
RoomClock::~RoomClock() = default;

std::shared_ptr<RoomClock> RoomClock::system() {
    // The clock has no state of its own, so all callers can share one instance, built on first
    // use.
    static const auto clock = std::make_shared<SystemRoomClock>();
    return clock;
}

}  // namespace app
