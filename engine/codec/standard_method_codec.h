#pragma once

#include "engine/codec/method_codec.h"

namespace engine {

// Method calls and replies in the StandardCodec encoding:
//   call:            method name (string value), then the arguments value
//   success reply:   byte 0, then the result value
//   error reply:     byte 1, then code (string value), message (string or null), details value
//   not implemented: an empty reply
// All values of one message share its buffer, so doubles align to the message's start.
// A reply that is none of these decodes as an error with code kDecodeErrorCode.
class StandardMethodCodec final : public MethodCodec {
public:
    static constexpr uint8_t kSuccessEnvelope = 0;
    static constexpr uint8_t kErrorEnvelope = 1;

    static const StandardMethodCodec& instance();

private:
    ByteBuffer doEncodeMethodCall(const MethodCall& call) const override;
    DecodeResultOf<MethodCall> doDecodeMethodCall(const uint8_t* data, size_t size) const override;
    ByteBuffer doEncodeSuccessEnvelope(const EncodableValue& value) const override;
    ByteBuffer doEncodeErrorEnvelope(const std::string& code,
                                     const std::optional<std::string>& message,
                                     const EncodableValue& details) const override;
    MethodResponse doDecodeEnvelope(const uint8_t* data, size_t size) const override;
};

}  // namespace engine
