#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/codec/byte_buffer.h"

namespace engine {

// Called once with the reply bytes. An empty buffer means "no handler answered"
// (the channel is not implemented on the other side).
using BinaryReply = std::function<void(ByteBuffer reply)>;

// Receives one message; must call |reply| exactly once (possibly later).
using BinaryMessageHandler = std::function<void(ByteBuffer message, BinaryReply reply)>;

// Carries messages between the application and the host by channel name. Delivery is
// asynchronous: send() never calls the handler or the reply callback before it returns.
class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;

    // Sends |message| on |channel|. |reply| (optional) is called on the messenger's thread.
    virtual void send(const std::string& channel, ByteBuffer message, BinaryReply reply = {}) = 0;

    // Installs (or with an empty handler, removes) the handler for |channel|.
    virtual void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

}  // namespace engine
