#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "engine/channels/binary_messenger.h"
#include "engine/codec/encodable_value.h"
#include "engine/codec/method_codec.h"

namespace engine {

// The answer slot of one incoming method call. The first answer counts; later ones are ignored.
// Destroying it unanswered answers "not implemented", so a caller is never left waiting on a
// handler that forgot to answer. Any thread may answer when the messenger allows it.
class MethodResult {
public:
    MethodResult(BinaryReply reply, const MethodCodec& codec);
    ~MethodResult();

    MethodResult(const MethodResult&) = delete;
    MethodResult& operator=(const MethodResult&) = delete;

    void success(const EncodableValue& value = {});
    void error(const std::string& code, const std::optional<std::string>& message = std::nullopt,
               const EncodableValue& details = {});
    void error(const MethodError& error);
    void notImplemented();

    bool isAnswered() const { return answered_.load(); }

private:
    void answer(ByteBuffer bytes);

    BinaryReply reply_;
    const MethodCodec* codec_;
    std::atomic<bool> answered_{false};
};

}  // namespace engine
