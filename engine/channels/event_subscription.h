#pragma once

#include <memory>

namespace engine {

class EventListenerState;

// One listen of an event channel, returned by EventChannel::listen. Destroying it or calling
// cancel() stops the events and tells the serving side ("cancel"). It must not outlive the
// messenger it listens on. Use it on the messenger's thread.
class EventSubscription {
public:
    EventSubscription() = default;
    explicit EventSubscription(std::shared_ptr<EventListenerState> state);
    ~EventSubscription();

    EventSubscription(EventSubscription&& other) noexcept = default;
    // Cancels the subscription held so far, then takes |other|'s.
    EventSubscription& operator=(EventSubscription&& other) noexcept;

    EventSubscription(const EventSubscription&) = delete;
    EventSubscription& operator=(const EventSubscription&) = delete;

    void cancel();
    // True from listen until cancel, the end of the stream, or a failed listen.
    bool isActive() const;

private:
    std::shared_ptr<EventListenerState> state_;
};

}  // namespace engine
