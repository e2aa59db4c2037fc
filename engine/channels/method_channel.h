#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/channels/binary_messenger.h"
#include "engine/channels/method_result.h"
#include "engine/codec/encodable_value.h"
#include "engine/codec/method_call.h"
#include "engine/codec/method_codec.h"
#include "engine/codec/method_response.h"
#include "engine/codec/standard_method_codec.h"

namespace engine {

// Named method calls over a messenger. Either side may serve a channel (setMethodCallHandler)
// and the other side call it (invokeMethod). The channel object is a light handle: copies and
// temporaries address the same channel, and destroying it does not remove a handler. The
// messenger and the codec must outlive it.
class MethodChannel {
public:
    using MethodCallHandler =
        std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;
    using ResponseCallback = std::function<void(MethodResponse response)>;

    MethodChannel(BinaryMessenger& messenger, std::string name,
                  const MethodCodec& codec = StandardMethodCodec::instance());
    MethodChannel(BinaryMessenger* messenger, std::string name,
                  const MethodCodec& codec = StandardMethodCodec::instance())
        : MethodChannel(*messenger, std::move(name), codec) {}

    const std::string& name() const { return name_; }
    BinaryMessenger& messenger() const { return *messenger_; }
    const MethodCodec& codec() const { return *codec_; }

    // Serves calls on this channel; an empty handler stops serving. A call whose bytes do not
    // decode is answered with an error of code kDecodeErrorCode without reaching the handler.
    // Remove the handler before the objects it captures go.
    void setMethodCallHandler(MethodCallHandler handler) const;

    // Calls |method| on the other side. |onResponse| runs later on the messenger's thread; it is
    // not called at all if the messenger goes away first.
    void invokeMethod(const std::string& method, const EncodableValue& arguments = {},
                      ResponseCallback onResponse = {}) const;

private:
    BinaryMessenger* messenger_;
    std::string name_;
    const MethodCodec* codec_;
};

}  // namespace engine
