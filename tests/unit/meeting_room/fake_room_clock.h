#pragma once

#include <QDateTime>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include "features/meeting/providers/room_clock.h"

namespace app::testing {

// A clock that moves only when the test says so; its timers fire in due order while it moves.
class FakeRoomClock final : public RoomClock {
public:
    explicit FakeRoomClock(QDateTime start = QDateTime(QDate(2024, 3, 5), QTime(10, 0)))
        : now_(std::move(start)) {}

    QDateTime now() const override { return now_; }
    std::unique_ptr<RoomTimer> start(std::chrono::milliseconds delay, bool repeat,
                                     std::function<void()> callback) override;

    void advance(std::chrono::milliseconds by);
    // Timers started and not yet cancelled or spent.
    int activeTimers() const { return int(timers_.size()); }
    // Active timers of that period.
    int activeTimers(std::chrono::milliseconds period) const;

private:
    struct Entry {
        qint64 dueMs;
        qint64 periodMs;
        bool repeat;
        std::function<void()> callback;
    };
    class Handle;

    QDateTime now_;
    qint64 elapsedMs_ = 0;
    quint64 nextId_ = 1;
    std::map<quint64, Entry> timers_;
};

}  // namespace app::testing
