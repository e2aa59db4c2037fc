/*
 * Callers use the public non-virtual functions, which hold the default arguments and overloads and
 * forward to private virtual ones that a concrete codec implements. The empty reply is handled
 * here, before the codec is asked, so that "not implemented" means the same in each format.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/codec/byte_buffer.h"
#include "engine/codec/decode_result.h"
#include "engine/codec/encodable_value.h"
#include "engine/codec/method_call.h"
#include "engine/codec/method_response.h"

namespace engine {

// Turns method calls and their answers into bytes and back. An empty reply buffer always
// means "not implemented"; the codec decides the rest of the format.
class MethodCodec {
public:
    virtual ~MethodCodec() = default;

    // Const throughout, because channels and results keep only a pointer to a const codec and may
    // share one.
    ByteBuffer encodeMethodCall(const MethodCall& call) const { return doEncodeMethodCall(call); }
    DecodeResultOf<MethodCall> decodeMethodCall(const uint8_t* data, size_t size) const {
        return doDecodeMethodCall(data, size);
    }
    DecodeResultOf<MethodCall> decodeMethodCall(const ByteBuffer& bytes) const {
        return doDecodeMethodCall(bytes.data(), bytes.size());
    }

    ByteBuffer encodeSuccessEnvelope(const EncodableValue& value = {}) const {
        return doEncodeSuccessEnvelope(value);
    }
    ByteBuffer encodeErrorEnvelope(const std::string& code,
                                   const std::optional<std::string>& message = std::nullopt,
                                   const EncodableValue& details = {}) const {
        return doEncodeErrorEnvelope(code, message, details);
    }
    // Split into its parts, so a codec has just one error encoder to implement.
    ByteBuffer encodeErrorEnvelope(const MethodError& error) const {
        return doEncodeErrorEnvelope(error.code, error.message, error.details);
    }

    // Never fails: undecodable bytes give an error response with code kDecodeErrorCode.
    MethodResponse decodeEnvelope(const uint8_t* data, size_t size) const {
        // Returns before |data| is touched; it may be null here, as data() of an empty vector can
        // be.
        if (size == 0) return MethodResponse::notImplemented();
        return doDecodeEnvelope(data, size);
    }
    MethodResponse decodeEnvelope(const ByteBuffer& bytes) const {
        // Goes through the overload above to get its check for an empty buffer.
        return decodeEnvelope(bytes.data(), bytes.size());
    }

private:
    virtual ByteBuffer doEncodeMethodCall(const MethodCall& call) const = 0;
    // Unlike doDecodeEnvelope, this can be called with |size| 0 and has to handle that itself,
    // returning a failure with a reason for bytes it rejects.
    virtual DecodeResultOf<MethodCall> doDecodeMethodCall(const uint8_t* data,
                                                          size_t size) const = 0;
    // Must not return an empty buffer, even for a null value: the caller would read it as "not
    // implemented". The same holds for the error envelope.
    virtual ByteBuffer doEncodeSuccessEnvelope(const EncodableValue& value) const = 0;
    virtual ByteBuffer doEncodeErrorEnvelope(const std::string& code,
                                             const std::optional<std::string>& message,
                                             const EncodableValue& details) const = 0;
    // |size| is never 0.
    virtual MethodResponse doDecodeEnvelope(const uint8_t* data, size_t size) const = 0;
};

}  // namespace engine
