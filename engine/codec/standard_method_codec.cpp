/*
 * Turns method calls and replies into bytes and back by chaining StandardCodec values in one
 * buffer. The decoders carry a single offset through successive readValue calls, so values must be
 * read in the order the encoders wrote them, and a message is accepted only when the offset ends
 * exactly at its size. A malformed call comes back as a failed result, a malformed reply as a
 * failure response carrying kDecodeErrorCode.
 */
#include "engine/codec/standard_method_codec.h"

#include <string>
#include <utility>

#include "engine/codec/standard_codec.h"

namespace engine {

namespace {

// Needs offset <= size, as the subtraction is unsigned. Size 12 with offset 9 reports 3 unexpected
// bytes.
std::string trailingBytesError(size_t size, size_t offset) {
    return std::to_string(size - offset) + " unexpected bytes after the message at offset " +
           std::to_string(offset);
}

MethodResponse decodeFailure(std::string reason) {
    return MethodResponse::failure(kDecodeErrorCode, std::move(reason));
}

}  // namespace

const StandardMethodCodec& StandardMethodCodec::instance() {
    static const StandardMethodCodec codec;
    return codec;
}

ByteBuffer StandardMethodCodec::doEncodeMethodCall(const MethodCall& call) const {
    ByteBuffer out;
    StandardCodec::writeValue(out, EncodableValue(call.method));
    StandardCodec::writeValue(out, call.arguments);
    return out;
}

DecodeResultOf<MethodCall> StandardMethodCodec::doDecodeMethodCall(const uint8_t* data,
                                                                   size_t size) const {
    using Result = DecodeResultOf<MethodCall>;
    size_t offset = 0;
    // The size test must come first, or an empty input would be read at data[0]. The tag test is
    // what lets the dereference of get_if<std::string>() below go without a null check.
    if (size == 0 || data[0] != StandardCodec::kString)
        return Result::failure("method call does not start with a method name");
    DecodeResult method = StandardCodec::readValue(data, size, offset);
    if (!method) return Result::failure("method name: " + method.error);
    DecodeResult arguments = StandardCodec::readValue(data, size, offset);
    if (!arguments) return Result::failure("arguments: " + arguments.error);
    if (offset != size) return Result::failure(trailingBytesError(size, offset));
    return Result::success(
        MethodCall{std::move(*method.value->get_if<std::string>()), std::move(*arguments.value)});
}

ByteBuffer StandardMethodCodec::doEncodeSuccessEnvelope(const EncodableValue& value) const {
    // The envelope byte is in the buffer before the value, so it counts towards alignment: a
    // double result has its tag at index 1, padding at 2 to 7 and its payload at 8 to 15.
    ByteBuffer out{kSuccessEnvelope};
    StandardCodec::writeValue(out, value);
    return out;
}

ByteBuffer StandardMethodCodec::doEncodeErrorEnvelope(const std::string& code,
                                                      const std::optional<std::string>& message,
                                                      const EncodableValue& details) const {
    ByteBuffer out{kErrorEnvelope};
    StandardCodec::writeValue(out, EncodableValue(code));
    // An absent message is written as null instead of being skipped, so that details stays the
    // third value for the decoder.
    StandardCodec::writeValue(out, message ? EncodableValue(*message) : EncodableValue());
    StandardCodec::writeValue(out, details);
    return out;
}

MethodResponse StandardMethodCodec::doDecodeEnvelope(const uint8_t* data, size_t size) const {
    // Reading starts after the envelope byte, but data is still passed from its start to keep
    // doubles aligned as written. The caller must pass at least one byte, since data[0] is read
    // without a size check.
    size_t offset = 1;
    if (data[0] == kSuccessEnvelope) {
        DecodeResult value = StandardCodec::readValue(data, size, offset);
        if (!value) return decodeFailure("reply value: " + value.error);
        if (offset != size) return decodeFailure(trailingBytesError(size, offset));
        return MethodResponse::success(std::move(*value.value));
    }
    if (data[0] != kErrorEnvelope)
        return decodeFailure("unknown reply envelope " + std::to_string(data[0]));

    DecodeResult code = StandardCodec::readValue(data, size, offset);
    if (!code) return decodeFailure("error code: " + code.error);
    if (!code.value->isString()) return decodeFailure("error code is not a string");
    DecodeResult message = StandardCodec::readValue(data, size, offset);
    if (!message) return decodeFailure("error message: " + message.error);
    if (!message.value->isString() && !message.value->isNull()) {
        return decodeFailure("error message is neither a string nor null");
    }
    DecodeResult details = StandardCodec::readValue(data, size, offset);
    if (!details) return decodeFailure("error details: " + details.error);
    if (offset != size) return decodeFailure(trailingBytesError(size, offset));

    std::optional<std::string> text;
    // For a null message get_if yields a null pointer and text stays nullopt, so an absent message
    // remains distinct from an empty one.
    if (auto* s = message.value->get_if<std::string>()) text = std::move(*s);
    return MethodResponse::failure(std::move(*code.value->get_if<std::string>()), std::move(text),
                                   std::move(*details.value));
}

}  // namespace engine
