/*
 * Owns one listen: destroying, overwriting or cancelling the subscription cancels the listener
 * state behind it.
 */
#include "engine/channels/event_subscription.h"

#include <utility>

#include "engine/channels/event_listener_state.h"

namespace engine {

EventSubscription::EventSubscription(std::shared_ptr<EventListenerState> state)
    : state_(std::move(state)) {}

EventSubscription::~EventSubscription() {
    cancel();
}

EventSubscription& EventSubscription::operator=(EventSubscription&& other) noexcept {
    if (this != &other) {
        // The old listen is cancelled before its state is replaced; the self-assignment check
        // keeps it from cancelling itself.
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

void EventSubscription::cancel() {
    if (state_) state_->cancel();
    state_.reset();
}

bool EventSubscription::isActive() const {
    return state_ && state_->isActive();
}

}  // namespace engine
