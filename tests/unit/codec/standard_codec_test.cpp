/*
 * Fixes the binary format of encoded values: the bytes written, the values read back and the
 * inputs refused. A value is a tag byte followed by its payload; strings, byte arrays, lists and
 * maps put a size first, and elements are encoded the same way in turn. Integers are
 * little-endian, and a double is padded so that its eight bytes start on a multiple of 8, counted
 * from the start of the buffer. encode() and decode() handle a whole buffer, while writeValue()
 * and readValue() handle consecutive values in a shared one.
 */
#include "engine/codec/standard_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace engine {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes repeat(const Bytes& unit, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

// Wraps the int32 1 in |depth| one-element lists, so a depth of 2 gives [[1]] and 0 gives the bare
// 1.
EncodableValue nestedLists(size_t depth) {
    EncodableValue v = 1;
    for (size_t i = 0; i < depth; ++i) v = EncodableValue(EncodableList{v});
    return v;
}

EncodableValue roundTrip(const EncodableValue& value) {
    const ByteBuffer bytes = StandardCodec::encode(value);
    const DecodeResult decoded = StandardCodec::decode(bytes);
    EXPECT_TRUE(decoded.ok()) << decoded.error;
    // After a failed decode there is no value to read. The placeholder text makes the caller's
    // comparison fail as well.
    return decoded.ok() ? *decoded.value : EncodableValue("<decode failed>");
}

TEST(StandardCodecTest, RoundTripsEveryKind) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The string with a NUL inside is given its length of 10, because a plain literal would end at
    // the NUL and test just "nul".
    const std::vector<EncodableValue> values = {
        EncodableValue(),
        true,
        false,
        0,
        -1,
        std::numeric_limits<int32_t>::min(),
        std::numeric_limits<int32_t>::max(),
        int64_t{0},
        std::numeric_limits<int64_t>::min(),
        std::numeric_limits<int64_t>::max(),
        0.0,
        -0.0,
        3.25,
        std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::infinity(),
        nan,
        "",
        "h\xC3\xA9llo \xE2\x9C\x93 \xF0\x9D\x84\x9E",
        std::string("nul\0inside", 10),
        EncodableBytes{},
        EncodableBytes{0x00, 0xFF, 0x80, 0xC0},
        EncodableList{},
        EncodableMap{},
        EncodableList{1, "two", 3.0, EncodableList{EncodableMap{{"k", EncodableBytes{9}}}},
                      EncodableValue()},
        EncodableMap{{"", 1},
                     {"name", "mic"},
                     {"nested", EncodableMap{{"list", EncodableList{int64_t{5}, 2.5}}}}},
    };
    for (const auto& value : values) {
        // Equality tells int32 from int64 and treats NaN as equal to itself, so a lost kind shows
        // up here and NaN needs no special check.
        EXPECT_EQ(roundTrip(value), value) << StandardCodec::encode(value).size() << " bytes";
    }
    // -0.0 == 0.0, so check the sign survives too.
    EXPECT_TRUE(std::signbit(roundTrip(-0.0).asDouble()));
}

TEST(StandardCodecTest, WritesTheDocumentedBytes) {
    struct Case {
        const char* name;
        EncodableValue value;
        Bytes bytes;
    };
    // A lone double has its tag at offset 0 and needs seven zero bytes to reach offset 8. Inside
    // the list, 12, 1 and 6 fill offsets 0 to 2, so five zero bytes are enough. The other zeros
    // belong to 1.0 itself.
    const std::vector<Case> cases = {
        {"null", EncodableValue(), {0}},
        {"true", true, {1}},
        {"false", false, {2}},
        {"int32", 0x01020304, {3, 0x04, 0x03, 0x02, 0x01}},
        {"negative int32", -2, {3, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"int64", int64_t{0x0102030405060708}, {4, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
        {"double", 1.0, {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"string", "ab", {7, 2, 'a', 'b'}},
        {"bytes", EncodableBytes{0xFF}, {8, 1, 0xFF}},
        {"list", EncodableList{true, EncodableValue()}, {12, 2, 1, 0}},
        // Keys are written in sorted order, whatever order they were inserted in.
        {"map",
         EncodableMap{{"b", 2}, {"a", true}},
         {13, 2, 7, 1, 'a', 1, 7, 1, 'b', 3, 2, 0, 0, 0}},
        {"double in a list aligns to the buffer start",
         EncodableList{1.0},
         {12, 1, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
    };
    for (const auto& c : cases) {
        // Checks each direction against fixed bytes, since a round trip alone would pass if
        // encoder and decoder shared the same mistake.
        EXPECT_EQ(StandardCodec::encode(c.value), c.bytes) << c.name;
        const DecodeResult decoded = StandardCodec::decode(c.bytes);
        ASSERT_TRUE(decoded.ok()) << c.name << ": " << decoded.error;
        EXPECT_EQ(*decoded.value, c.value) << c.name;
    }
}

TEST(StandardCodecTest, SizesSwitchFormAtTheirLimits) {
    struct Case {
        size_t length;
        Bytes header;  // tag and size
    };
    // Sizes up to 253 take one byte. 254 announces a 16-bit size and 255 a 32-bit one, both
    // little-endian, so the size 254 can no longer stand for itself and becomes 254, 254, 0.
    const std::vector<Case> cases = {
        {0, {7, 0}},
        {253, {7, 253}},
        {254, {7, 254, 254, 0}},
        {65535, {7, 254, 0xFF, 0xFF}},
        {65536, {7, 255, 0x00, 0x00, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        const EncodableValue value(std::string(c.length, 'x'));
        const ByteBuffer bytes = StandardCodec::encode(value);
        ASSERT_EQ(bytes.size(), c.header.size() + c.length) << c.length;
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(c.header.size())),
                  c.header)
            << c.length;
        EXPECT_EQ(roundTrip(value), value) << c.length;
    }
    // The same size forms count list elements.
    const EncodableValue longList(EncodableList(300, EncodableValue(true)));
    const ByteBuffer listBytes = StandardCodec::encode(longList);
    // 300 is 0x012C, so tag 12 is followed by the 16-bit form 254, 0x2C, 0x01.
    EXPECT_EQ(Bytes(listBytes.begin(), listBytes.begin() + 4), (Bytes{12, 254, 0x2C, 0x01}));
    EXPECT_EQ(roundTrip(longList), longList);
}

TEST(StandardCodecTest, AcceptsWiderSizeFormsThanNeeded) {
    // The size 1 would fit in one byte, and encode() writes it that way, but the reader must also
    // take the 32-bit form.
    const DecodeResult decoded = StandardCodec::decode(Bytes{7, 255, 1, 0, 0, 0, 'a'});
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    EXPECT_EQ(*decoded.value, EncodableValue("a"));
}

TEST(StandardCodecTest, AlignsDoublesInsideNestedDataToTheBufferStart) {
    // Strings of growing length shift the double through every offset modulo 8.
    for (size_t prefix = 0; prefix < 9; ++prefix) {
        const double number = 1234.5 + static_cast<double>(prefix);
        const EncodableValue value(EncodableMap{
            {"a", EncodableList{std::string(prefix, 'p'), EncodableMap{{"d", number}}}}});
        // With prefix 0 the double's tag lands at offset 14, so one padding byte follows and the
        // number starts at 16. With prefix 1 the tag is at 15 and no padding is needed. With
        // prefix 2 the tag is at 16, so seven bytes follow and the number starts at 24.
        const ByteBuffer bytes = StandardCodec::encode(value);
        uint64_t bits = 0;
        std::memcpy(&bits, &number, sizeof(bits));
        Bytes expected;
        // Takes the lowest byte first by shifting, so the expected bytes are little-endian
        // whatever the machine's own order is.
        for (int i = 0; i < 8; ++i) expected.push_back(static_cast<uint8_t>(bits >> (8 * i)));
        // The double is the last thing in the buffer; its 8 bytes start on a multiple of 8.
        ASSERT_GE(bytes.size(), 8u);
        const size_t start = bytes.size() - 8;
        EXPECT_EQ(start % 8, 0u) << "prefix " << prefix;
        EXPECT_EQ(Bytes(bytes.begin() + static_cast<ptrdiff_t>(start), bytes.end()), expected)
            << "prefix " << prefix;
        EXPECT_EQ(roundTrip(value), value) << "prefix " << prefix;
    }
}

TEST(StandardCodecTest, NestingUpToTheLimitDecodes) {
    // Exactly the limit must still decode; one level more is refused in RejectsMalformedInput.
    // Lists and maps are both tried, as each adds a level of its own.
    const EncodableValue deepest = nestedLists(StandardCodec::kMaxNestingDepth);
    EXPECT_EQ(roundTrip(deepest), deepest);

    EncodableValue maps = 1;
    for (size_t i = 0; i < StandardCodec::kMaxNestingDepth; ++i)
        maps = EncodableValue(EncodableMap{{"m", maps}});
    EXPECT_EQ(roundTrip(maps), maps);
}

struct MalformedCase {
    const char* name;
    Bytes bytes;
};

TEST(StandardCodecTest, RejectsMalformedInput) {
    // {12, 1} opens a one-element list and {13, 1, 7, 1, 'k'} a one-entry map up to its value.
    // Repeating either this many times around a final null goes one level past the limit.
    const size_t tooDeep = StandardCodec::kMaxNestingDepth + 1;
    // Each input must give an error, including those that start with a complete value: in {0, 0}
    // the null is followed by a stray byte. {12, 5, 0, 0, 0, 0} claims five elements but holds
    // four. In the string cut by its size, the size 1 covers 0xC3 and leaves its continuation byte
    // 0xA9 outside. Map keys must be strings and must not repeat.
    const std::vector<MalformedCase> cases = {
        {"empty input", {}},
        {"unknown tag 5", {5, 0, 0, 0, 0}},
        {"unknown tag 9", {9, 0}},
        {"unknown tag 14", {14}},
        {"unknown tag 255", {255}},
        {"unknown tag inside a list", {12, 1, 42}},
        {"truncated int32", {3, 1, 2}},
        {"truncated int64", {4, 1, 2, 3, 4, 5, 6, 7}},
        {"truncated double padding", {6, 0, 0}},
        {"truncated double", {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"truncated string", {7, 5, 'a', 'b'}},
        {"missing size", {7}},
        {"truncated 16-bit size", {7, 254, 1}},
        {"truncated 32-bit size", {7, 255, 1, 0}},
        {"truncated byte array", {8, 3, 1}},
        {"list missing elements", {12, 2, 0}},
        {"map missing key", {13, 1}},
        {"map missing value", {13, 1, 7, 1, 'a'}},
        {"string past the end (16-bit size)", concat({{7, 254, 0x00, 0x01}, repeat({'a'}, 100)})},
        {"absurd string size", {7, 255, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}},
        {"absurd byte array size", {8, 255, 0xFF, 0xFF, 0xFF, 0xFF, 1}},
        {"absurd list size", {12, 255, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
        {"absurd map size", {13, 255, 0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0}},
        {"list claiming more elements than bytes", {12, 5, 0, 0, 0, 0}},
        {"overlong UTF-8", {7, 2, 0xC0, 0xAF}},
        {"overlong three-byte UTF-8", {7, 3, 0xE0, 0x80, 0xAF}},
        {"UTF-8 surrogate", {7, 3, 0xED, 0xA0, 0x80}},
        {"UTF-8 above U+10FFFF", {7, 4, 0xF4, 0x90, 0x80, 0x80}},
        {"UTF-8 stray continuation", {7, 1, 0x80}},
        {"UTF-8 cut by the string size", {7, 1, 0xC3, 0xA9}},
        {"invalid UTF-8 in a map key", {13, 1, 7, 1, 0xFF, 0}},
        {"lists nested too deeply", concat({repeat({12, 1}, tooDeep), {0}})},
        {"maps nested too deeply", concat({repeat({13, 1, 7, 1, 'k'}, tooDeep), {0}})},
        {"int32 map key", {13, 1, 3, 1, 0, 0, 0, 0}},
        {"null map key", {13, 1, 0, 0}},
        {"byte array map key", {13, 1, 8, 1, 'a', 0}},
        {"duplicate map key", {13, 2, 7, 1, 'a', 0, 7, 1, 'a', 1}},
        {"trailing byte after null", {0, 0}},
        {"trailing bytes after int32", {3, 1, 0, 0, 0, 0xFF}},
        {"trailing byte after a list", {12, 0, 1}},
    };
    for (const auto& c : cases) {
        const DecodeResult decoded = StandardCodec::decode(c.bytes);
        EXPECT_FALSE(decoded.ok()) << c.name;
        EXPECT_FALSE(decoded.error.empty()) << c.name;
    }
}

TEST(StandardCodecTest, ErrorsSayWhereTheInputWentWrong) {
    // A list of two: offset 2 holds null, and 99 at offset 3 stands where the second element's tag
    // belongs. The message must name both the tag and that offset.
    const DecodeResult decoded = StandardCodec::decode(Bytes{12, 2, 0, 99});
    ASSERT_FALSE(decoded.ok());
    EXPECT_NE(decoded.error.find("unknown value tag 99"), std::string::npos) << decoded.error;
    EXPECT_NE(decoded.error.find("offset 3"), std::string::npos) << decoded.error;
}

TEST(StandardCodecTest, ReadValueReadsConsecutiveValuesOfOneBuffer) {
    ByteBuffer buffer;
    StandardCodec::writeValue(buffer, "abc");
    StandardCodec::writeValue(buffer, 2.5);  // aligned relative to the shared buffer
    // readValue() moves this past the value it has read, so the second call continues where the
    // first stopped. Unlike decode(), it accepts further bytes after the value.
    size_t offset = 0;
    const DecodeResult first = StandardCodec::readValue(buffer.data(), buffer.size(), offset);
    const DecodeResult second = StandardCodec::readValue(buffer.data(), buffer.size(), offset);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(*first.value, EncodableValue("abc"));
    EXPECT_EQ(*second.value, EncodableValue(2.5));
    EXPECT_EQ(offset, buffer.size());
    // "abc" takes offsets 0 to 4 and the double's tag offset 5. Two padding bytes follow, and the
    // number fills 8 to 15, which makes 16 bytes.
    EXPECT_EQ(buffer.size(), 16u);
}

}  // namespace
}  // namespace engine
