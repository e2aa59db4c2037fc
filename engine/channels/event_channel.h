#pragma once

#include <string>

#include "engine/channels/binary_messenger.h"
#include "engine/channels/event_callbacks.h"
#include "engine/channels/event_subscription.h"
#include "engine/channels/stream_handler.h"
#include "engine/codec/encodable_value.h"
#include "engine/codec/method_codec.h"
#include "engine/codec/standard_method_codec.h"

namespace engine {

// A stream of events from one side of a messenger to the other, on one channel name.
//
// Wire protocol: the listener calls method "listen" (with its arguments) and later "cancel" on
// the channel; the stream handler's answers are the replies. Events travel the other way as
// messages on the same channel: a success envelope is an event, an error envelope an error
// event, and an empty message ends the stream. A "listen" while a stream runs cancels the old
// stream first; a "cancel" without a stream is answered with error kNoActiveStreamCode.
//
// Known limit of the protocol: on a re-listen, events that the old stream had already sent may
// still reach the new listener.
class EventChannel {
public:
    static constexpr char kListenMethod[] = "listen";
    static constexpr char kCancelMethod[] = "cancel";
    static constexpr char kNoActiveStreamCode[] = "no_active_stream";
    // Reported to the listener when the other side serves no stream on the channel.
    static constexpr char kNoStreamHandlerCode[] = "no_stream_handler";

    EventChannel(BinaryMessenger& messenger, std::string name,
                 const MethodCodec& codec = StandardMethodCodec::instance());
    EventChannel(BinaryMessenger* messenger, std::string name,
                 const MethodCodec& codec = StandardMethodCodec::instance())
        : EventChannel(*messenger, std::move(name), codec) {}

    const std::string& name() const { return name_; }

    // Serves the stream on this side; a handler without onListen stops serving. Replacing or
    // removing the handler closes its running stream's sink without calling onCancel.
    void setStreamHandler(StreamHandler handler) const;

    // Listens to the stream served on the other side. Callbacks run on the messenger's thread
    // until the subscription is cancelled. A failed listen calls |onError| (code
    // kNoStreamHandlerCode when nothing serves the channel) and ends the subscription; the end
    // of the stream calls |onDone|. One subscription per channel and messenger at a time: a new
    // listen replaces the older one.
    [[nodiscard]] EventSubscription listen(const EncodableValue& arguments, EventCallback onEvent,
                                           EventErrorCallback onError = {},
                                           EventDoneCallback onDone = {}) const;

private:
    BinaryMessenger* messenger_;
    std::string name_;
    const MethodCodec* codec_;
};

}  // namespace engine
