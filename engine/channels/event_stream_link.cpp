/*
 * Encodes events and errors into envelopes and sends them on the channel while the link is open.
 * One mutex guards the open flag and is held across each send.
 */
#include "engine/channels/event_stream_link.h"

#include <utility>

namespace engine {

EventStreamLink::EventStreamLink(BinaryMessenger& messenger, std::string channel,
                                 const MethodCodec& codec)
    : messenger_(&messenger), channel_(std::move(channel)), codec_(&codec) {}

void EventStreamLink::sendEvent(const EncodableValue& event) {
    // This early check saves encoding for a closed link; send() checks again under the lock, since
    // close() may come in between.
    if (isOpen()) send(codec_->encodeSuccessEnvelope(event), false);
}

void EventStreamLink::sendError(const std::string& code, const std::optional<std::string>& message,
                                const EncodableValue& details) {
    if (isOpen()) send(codec_->encodeErrorEnvelope(code, message, details), false);
}

void EventStreamLink::sendEnd() {
    send({}, true);
}

void EventStreamLink::close() {
    std::lock_guard lock(mutex_);
    open_ = false;
}

bool EventStreamLink::isOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

void EventStreamLink::send(ByteBuffer message, bool closeAfter) {
    // Held while sending, so that once close() has returned no further event leaves.
    std::lock_guard lock(mutex_);
    if (!open_) return;
    messenger_->send(channel_, std::move(message));
    // Cleared under the same lock as the send, so no event can follow the end message.
    if (closeAfter) open_ = false;
}

}  // namespace engine
