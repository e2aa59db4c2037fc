#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace app {

// Where the call's timers come from: the event loop's clock in the run, a clock the test moves in
// the controller's tests.
class CallClock {
public:
    // A running timer; it stops when the handle is dropped or reset (also from inside its own
    // callback).
    class Timer {
    public:
        Timer() = default;
        explicit Timer(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
        Timer(Timer&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
        Timer& operator=(Timer&& other) noexcept {
            if (this != &other) {
                reset();
                cancel_ = std::exchange(other.cancel_, {});
            }
            return *this;
        }
        ~Timer() { reset(); }
        void reset() {
            if (auto cancel = std::exchange(cancel_, {})) cancel();
        }
        explicit operator bool() const { return bool(cancel_); }

    private:
        std::function<void()> cancel_;
    };

    virtual ~CallClock();
    // Calls |fire| after |interval|, and again every |interval| when |repeating|.
    virtual Timer start(std::chrono::milliseconds interval, bool repeating,
                        std::function<void()> fire) = 0;

    // The event loop's timers.
    static std::shared_ptr<CallClock> system();
};

}  // namespace app
