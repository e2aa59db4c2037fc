#pragma once

#include <memory>
#include <string>

#include "engine/channels/binary_messenger.h"
#include "engine/channels/event_callbacks.h"
#include "engine/codec/encodable_value.h"
#include "engine/codec/method_codec.h"
#include "engine/codec/method_response.h"

namespace engine {

// The listening end of one EventChannel::listen, shared by its EventSubscription and the
// message handler that receives the events. Lives on the messenger's thread.
//
// A messenger has one handler per channel name, so the newest listen on a (messenger, channel)
// pair is the current one: a cancel of an older subscription then changes nothing on the wire
// (the newer listen has already replaced the stream on the serving side).
class EventListenerState : public std::enable_shared_from_this<EventListenerState> {
public:
    EventListenerState(BinaryMessenger& messenger, std::string channel, const MethodCodec& codec,
                       EventCallback onEvent, EventErrorCallback onError, EventDoneCallback onDone);
    ~EventListenerState();

    EventListenerState(const EventListenerState&) = delete;
    EventListenerState& operator=(const EventListenerState&) = delete;

    // Installs the event handler and sends "listen".
    void start(const EncodableValue& arguments);
    // Stops delivering and, if still current, removes the handler and sends "cancel".
    void cancel();
    bool isActive() const { return active_; }

private:
    void onMessage(const ByteBuffer& message);
    void onListenResponse(const MethodResponse& response);
    // Stops delivering; returns whether this was the current listener (its handler is removed).
    bool stop();

    BinaryMessenger* messenger_;
    std::string channel_;
    const MethodCodec* codec_;
    EventCallback onEvent_;
    EventErrorCallback onError_;
    EventDoneCallback onDone_;
    bool active_ = false;
};

}  // namespace engine
