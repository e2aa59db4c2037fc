/*
 * Forwards a stream handler's events, errors and end of stream to the EventStreamLink it shares
 * with the serving channel, which decides whether they still go out.
 */
#include "engine/channels/event_sink.h"

#include <utility>

#include "engine/channels/event_stream_link.h"

namespace engine {

EventSink::EventSink(std::shared_ptr<EventStreamLink> link) : link_(std::move(link)) {}

EventSink::~EventSink() = default;

void EventSink::success(const EncodableValue& event) const {
    link_->sendEvent(event);
}

void EventSink::error(const std::string& code, const std::optional<std::string>& message,
                      const EncodableValue& details) const {
    link_->sendError(code, message, details);
}

void EventSink::endOfStream() const {
    link_->sendEnd();
}

// Only a snapshot: another thread may close the link right after this returns.
bool EventSink::isActive() const {
    return link_->isOpen();
}

}  // namespace engine
