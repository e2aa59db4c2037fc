// Feeds arbitrary bytes to every decoder of the standard encoding. Whatever decodes must encode
// again and decode to an equal value, and re-encoding that must give the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/codec/standard_codec.h"
#include "engine/codec/standard_method_codec.h"

namespace {

// Aborts instead of using assert, so a check also holds in builds with NDEBUG, and libFuzzer takes
// the abort as a crash and keeps the input that caused it.
void check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz_standard_codec: %s\n", what);
    std::abort();
}

void checkValue(const uint8_t* data, size_t size) {
    using engine::StandardCodec;
    const engine::DecodeResult decoded = StandardCodec::decode(data, size);
    if (!decoded) {
        check(!decoded.error.empty(), "a rejected value has no error text");
        return;
    }
    const engine::ByteBuffer encoded = StandardCodec::encode(*decoded.value);
    const engine::DecodeResult again = StandardCodec::decode(encoded);
    // This has to come before the next check, which dereferences the value.
    check(again.ok(), "a re-encoded value does not decode");
    check(*again.value == *decoded.value, "a value changed through encode and decode");
    // The comparison is with the first encoding, not with the input, so an input that writes a
    // value in other bytes than encode does still passes.
    check(StandardCodec::encode(*again.value) == encoded, "encoding is not stable");
}

void checkMethodCall(const engine::MethodCodec& codec, const uint8_t* data, size_t size) {
    const auto decoded = codec.decodeMethodCall(data, size);
    if (!decoded) {
        check(!decoded.error.empty(), "a rejected method call has no error text");
        return;
    }
    const engine::ByteBuffer encoded = codec.encodeMethodCall(*decoded.value);
    const auto again = codec.decodeMethodCall(encoded);
    check(again.ok(), "a re-encoded method call does not decode");
    check(*again.value == *decoded.value, "a method call changed through encode and decode");
}

void checkEnvelope(const engine::MethodCodec& codec, const uint8_t* data, size_t size) {
    const engine::MethodResponse response = codec.decodeEnvelope(data, size);
    // The check works both ways: zero bytes must mean not implemented, and even one byte must give
    // a success or an error.
    check(response.isNotImplemented() == (size == 0), "only an empty reply means not implemented");
    // Stays empty for a reply that is not implemented. With size 0 neither branch below runs, and
    // the last check decodes zero bytes again and expects the same response.
    engine::ByteBuffer encoded;
    if (response.isSuccess()) {
        encoded = codec.encodeSuccessEnvelope(response.value());
    } else if (response.isError()) {
        // Decode failures are error responses too; they encode like any other error.
        encoded = codec.encodeErrorEnvelope(response.error());
    }
    check(codec.decodeEnvelope(encoded) == response, "a reply changed through encode and decode");
}

}  // namespace

// The same bytes go to all three decoders, since input that one rejects may be valid for another.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const engine::MethodCodec& codec = engine::StandardMethodCodec::instance();
    checkValue(data, size);
    checkMethodCall(codec, data, size);
    checkEnvelope(codec, data, size);
    return 0;
}
