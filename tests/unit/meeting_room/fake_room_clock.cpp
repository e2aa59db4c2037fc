/*
 * Runs timers on simulated time, without waiting. start files an entry and returns a handle that
 * removes it when destroyed; advance steps from one due time to the next and calls the callbacks
 * itself.
 */
#include "tests/unit/meeting_room/fake_room_clock.h"

#include <algorithm>

namespace app::testing {

class FakeRoomClock::Handle final : public RoomTimer {
public:
    Handle(FakeRoomClock& clock, quint64 id) : clock_(clock), id_(id) {}
    // Erasing does nothing if a one-shot timer has already run. The clock must outlive its
    // handles.
    ~Handle() override { clock_.timers_.erase(id_); }

private:
    FakeRoomClock& clock_;
    quint64 id_;
};

std::unique_ptr<RoomTimer> FakeRoomClock::start(std::chrono::milliseconds delay, bool repeat,
                                                std::function<void()> callback) {
    const quint64 id = nextId_++;
    timers_[id] = Entry{elapsedMs_ + delay.count(), delay.count(), repeat, std::move(callback)};
    return std::make_unique<Handle>(*this, id);
}

int FakeRoomClock::activeTimers(std::chrono::milliseconds period) const {
    return int(std::count_if(timers_.begin(), timers_.end(),
                             [&](const auto& t) { return t.second.periodMs == period.count(); }));
}

void FakeRoomClock::advance(std::chrono::milliseconds by) {
    const qint64 target = elapsedMs_ + by.count();
    for (;;) {
        // Searched afresh each round, because a callback may start or cancel timers. Equal due
        // times run in the order of starting.
        auto next =
            std::min_element(timers_.begin(), timers_.end(), [](const auto& a, const auto& b) {
                return a.second.dueMs < b.second.dueMs ||
                       (a.second.dueMs == b.second.dueMs && a.first < b.first);
            });
        if (next == timers_.end() || next->second.dueMs > target) break;
        now_ = now_.addMSecs(next->second.dueMs - elapsedMs_);
        elapsedMs_ = next->second.dueMs;
        // A copy: the callback may cancel its own timer (or others).
        const std::function<void()> callback = next->second.callback;
        // The next due time counts from the last one: a 1000 ms timer advanced by 3500 runs at
        // 1000, 2000 and 3000. The minimum of 1 ms keeps a zero period from looping forever.
        if (next->second.repeat) {
            next->second.dueMs += std::max<qint64>(next->second.periodMs, 1);
        } else {
            // Spent, but the handle still owns the id; the entry goes so it is no longer active.
            timers_.erase(next);
        }
        callback();
    }
    now_ = now_.addMSecs(target - elapsedMs_);
    elapsedMs_ = target;
}

}  // namespace app::testing
