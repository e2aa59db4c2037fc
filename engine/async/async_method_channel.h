#pragma once

#include <QCoroTask>
#include <string>

#include "engine/channels/method_channel.h"
#include "engine/codec/encodable_value.h"
#include "engine/codec/method_response.h"

namespace engine {

// Error code of the response when the messenger went away before the call was answered.
inline constexpr char kChannelClosedCode[] = "channel_closed";

// Calls |method| on the other side of |channel| and completes with its response, resumed from
// the event loop (never inside this call). The channel handle is copied, so the caller's
// MethodChannel object may go away meanwhile; the messenger's end is reported as an error with
// code kChannelClosedCode.
QCoro::Task<MethodResponse> invoke(MethodChannel channel, std::string method,
                                   EncodableValue arguments = {});

// A MethodChannel whose calls are awaited:  auto r = co_await devices.invoke("enumerate");
class AsyncMethodChannel {
public:
    explicit AsyncMethodChannel(MethodChannel channel) : channel_(std::move(channel)) {}
    AsyncMethodChannel(BinaryMessenger& messenger, std::string name,
                       const MethodCodec& codec = StandardMethodCodec::instance())
        : channel_(messenger, std::move(name), codec) {}
    AsyncMethodChannel(BinaryMessenger* messenger, std::string name,
                       const MethodCodec& codec = StandardMethodCodec::instance())
        : channel_(messenger, std::move(name), codec) {}

    QCoro::Task<MethodResponse> invoke(std::string method, EncodableValue arguments = {}) const {
        return engine::invoke(channel_, std::move(method), std::move(arguments));
    }

    const MethodChannel& channel() const { return channel_; }

private:
    MethodChannel channel_;
};

}  // namespace engine
