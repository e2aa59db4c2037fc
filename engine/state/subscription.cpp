#include "engine/state/subscription.h"

#include <utility>

namespace engine {

Subscription::Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}

Subscription::Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        cancel();
        cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
}

Subscription::~Subscription() { cancel(); }

void Subscription::cancel() {
    // Cleared before the call so that a cancel function that ends up here again does nothing.
    auto fn = std::exchange(cancel_, nullptr);
    if (fn) fn();
}

}  // namespace engine
