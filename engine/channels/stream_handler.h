#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "engine/channels/event_sink.h"
#include "engine/codec/encodable_value.h"
#include "engine/codec/method_response.h"

namespace engine {

// The serving side of an event channel. onListen starts a stream that sends through |events|;
// onCancel stops it. Returning an error makes the listener's listen (or cancel) fail with it.
// Each successful onListen is followed by one onCancel: when the listener cancels, listens
// again, or ends its subscription after the stream's end; not when the handler is replaced or
// the messenger goes away (the sink just goes quiet then). Both run on the messenger's thread.
struct StreamHandler {
    std::function<std::optional<MethodError>(const EncodableValue& arguments,
                                             std::unique_ptr<EventSink> events)>
        onListen;
    std::function<std::optional<MethodError>(const EncodableValue& arguments)> onCancel;
};

}  // namespace engine
