/*
 * Pins the byte layout of the standard method codec as well as its round trips. Method calls and
 * response envelopes are encoded and decoded again, and a few are compared with exact bytes, so a
 * change made to encoder and decoder alike still shows up. Malformed input is then fed to both
 * decoders, which report it differently: decodeMethodCall returns a result that is not ok, while
 * decodeEnvelope returns an ordinary error response.
 */
#include "engine/codec/standard_method_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/codec/standard_codec.h"

namespace engine {
namespace {

using Bytes = std::vector<uint8_t>;

const MethodCodec& codec() {
    return StandardMethodCodec::instance();
}

TEST(StandardMethodCodecTest, MethodCallsRoundTrip) {
    const std::vector<MethodCall> calls = {
        {"enumerate", EncodableValue()},
        {"", EncodableValue()},
        // The double sits after an odd-length name: its alignment counts from the message start.
        {"setVolume", EncodableMap{{"device", "usb-1"}, {"level", 0.75}}},
        {"list", EncodableList{1, int64_t{2}, "three"}},
    };
    for (const auto& call : calls) {
        const ByteBuffer bytes = codec().encodeMethodCall(call);
        const auto decoded = codec().decodeMethodCall(bytes);
        // Must stop the test here, because the next line dereferences the decoded value.
        ASSERT_TRUE(decoded.ok()) << call.method << ": " << decoded.error;
        EXPECT_EQ(*decoded.value, call) << call.method;
    }
    // Read left to right: 7 marks a string, 2 is its length, then the two letters; 3 marks the
    // integer, whose value 1 follows in four bytes, lowest first.
    EXPECT_EQ(codec().encodeMethodCall({"go", 1}), (Bytes{7, 2, 'g', 'o', 3, 1, 0, 0, 0}));
}

TEST(StandardMethodCodecTest, RejectsMalformedMethodCalls) {
    // Each entry breaks one rule. In "truncated arguments" the integer marker 3 needs four bytes
    // and gets one; in "trailing bytes" a complete null argument is followed by one byte too many.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"name is not a string", {3, 1, 0, 0, 0, 0}},
        {"name without arguments", {7, 1, 'a'}},
        {"truncated name", {7, 3, 'a'}},
        {"truncated arguments", {7, 1, 'a', 3, 1}},
        {"trailing bytes", {7, 1, 'a', 0, 0}},
        {"invalid UTF-8 name", {7, 1, 0xFF, 0}},
    };
    for (const auto& [name, bytes] : cases) {
        const auto decoded = codec().decodeMethodCall(bytes);
        EXPECT_FALSE(decoded.ok()) << name;
        EXPECT_FALSE(decoded.error.empty()) << name;
    }
}

TEST(StandardMethodCodecTest, EnvelopesRoundTrip) {
    // Left is the encoded form, right the response it must decode to. The last pair has no bytes
    // at all, which is how "not implemented" is told from a success carrying null.
    const std::vector<std::pair<ByteBuffer, MethodResponse>> cases = {
        {codec().encodeSuccessEnvelope(), MethodResponse::success()},
        {codec().encodeSuccessEnvelope(EncodableList{1.5, "x"}),
         MethodResponse::success(EncodableList{1.5, "x"})},
        {codec().encodeErrorEnvelope("busy"), MethodResponse::failure("busy")},
        {codec().encodeErrorEnvelope("busy", "device in use", EncodableMap{{"retry", 2.5}}),
         MethodResponse::failure("busy", "device in use", EncodableMap{{"retry", 2.5}})},
        // An empty message is distinct from no message.
        {codec().encodeErrorEnvelope("busy", ""), MethodResponse::failure("busy", "")},
        {{}, MethodResponse::notImplemented()},
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(codec().decodeEnvelope(bytes), expected) << expected.describe();
    }
    EXPECT_EQ(codec().encodeSuccessEnvelope(true), (Bytes{0, 1}));
    // 1 opens an error envelope, the string "e" is its code, and the two zeros are the null
    // message and null details, which are written even when absent.
    EXPECT_EQ(codec().encodeErrorEnvelope("e"), (Bytes{1, 7, 1, 'e', 0, 0}));
}

TEST(StandardMethodCodecTest, MalformedEnvelopesBecomeDecodeErrors) {
    // The integer code in "error code is not a string" is followed by two nulls, so only its type
    // is wrong. In "success with a malformed value" the string claims nine bytes and has one.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"unknown envelope kind", {2, 0}},
        {"success without a value", {0}},
        {"success with trailing bytes", {0, 0, 0}},
        {"success with a malformed value", {0, 7, 9, 'a'}},
        {"error without a code", {1}},
        {"error code is not a string", {1, 3, 1, 0, 0, 0, 0, 0}},
        {"error message is not a string", {1, 7, 1, 'e', 1, 0}},
        {"error without details", {1, 7, 1, 'e', 0}},
        {"error with trailing bytes", {1, 7, 1, 'e', 0, 0, 0}},
    };
    for (const auto& [name, bytes] : cases) {
        const MethodResponse response = codec().decodeEnvelope(bytes);
        ASSERT_TRUE(response.isError()) << name;
        EXPECT_EQ(response.error().code, kDecodeErrorCode) << name;
        EXPECT_TRUE(response.error().message.has_value() && !response.error().message->empty())
            << name;
    }
}

}  // namespace
}  // namespace engine
