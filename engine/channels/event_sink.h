#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/codec/encodable_value.h"

namespace engine {

class EventStreamLink;

// The sending end of one listen of an event channel, given to the stream handler's onListen.
// Events sent after the stream was cancelled, re-listened or ended are dropped. May be used
// from any thread when the messenger allows sending from there (LocalMessageHub does with a
// thread-safe runner).
class EventSink {
public:
    explicit EventSink(std::shared_ptr<EventStreamLink> link);
    ~EventSink();

    EventSink(const EventSink&) = delete;
    EventSink& operator=(const EventSink&) = delete;

    void success(const EncodableValue& event = {}) const;
    void error(const std::string& code, const std::optional<std::string>& message = std::nullopt,
               const EncodableValue& details = {}) const;
    // Ends the stream: the listener gets its done callback and nothing more.
    void endOfStream() const;

    // False once the stream was cancelled, re-listened or ended.
    bool isActive() const;

private:
    std::shared_ptr<EventStreamLink> link_;
};

}  // namespace engine
