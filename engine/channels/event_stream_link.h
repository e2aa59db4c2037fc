#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "engine/channels/binary_messenger.h"
#include "engine/codec/encodable_value.h"
#include "engine/codec/method_codec.h"

namespace engine {

// What carries one listen's events from an EventSink to the listener. The event channel closes
// it when the stream is cancelled, re-listened or its handler goes away; a closed link drops
// everything. Safe to use from any thread.
class EventStreamLink {
public:
    EventStreamLink(BinaryMessenger& messenger, std::string channel, const MethodCodec& codec);

    EventStreamLink(const EventStreamLink&) = delete;
    EventStreamLink& operator=(const EventStreamLink&) = delete;

    void sendEvent(const EncodableValue& event);
    void sendError(const std::string& code, const std::optional<std::string>& message,
                   const EncodableValue& details);
    // Sends the end-of-stream message and closes the link.
    void sendEnd();

    void close();
    bool isOpen() const;

private:
    void send(ByteBuffer message, bool closeAfter);

    mutable std::mutex mutex_;
    bool open_ = true;
    BinaryMessenger* messenger_;
    std::string channel_;
    const MethodCodec* codec_;
};

}  // namespace engine
