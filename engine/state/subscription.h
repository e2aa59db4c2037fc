#pragma once

#include <functional>

namespace engine {

// Keeps a listener registered while it lives. Destroying it (or calling cancel()) unregisters the
// listener; cancelling after the source is gone is a no-op, so a subscription may outlive what it
// listens to.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel);
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription();

    // Idempotent.
    void cancel();
    // False once cancelled or moved from.
    bool isActive() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

}  // namespace engine
