/*
 * Pins down which kind a value gets from the C++ type it is built from, and how lookup, integer
 * conversion and equality treat that kind. Equality is strict: the same number held as int32,
 * int64 or double gives unequal values. toInt64() and find() answer a wrong kind or a missing key
 * with nullopt or nullptr.
 */
#include "engine/codec/encodable_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace engine {
namespace {

TEST(EncodableValueTest, ConstructorsPickTheMatchingKind) {
    EXPECT_TRUE(EncodableValue().isNull());
    EXPECT_TRUE(EncodableValue(nullptr).isNull());
    EXPECT_TRUE(EncodableValue(false).isBool());
    EXPECT_TRUE(EncodableValue(7).isInt32());
    EXPECT_TRUE(EncodableValue(int64_t{7}).isInt64());
    EXPECT_TRUE(EncodableValue(7LL).isInt64());
    // An int32 holds the full uint16_t range, so no wider kind is needed.
    EXPECT_TRUE(EncodableValue(uint16_t{7}).isInt32());
    // A uint32 above INT32_MAX must not wrap into a negative int32.
    EXPECT_EQ(EncodableValue(std::numeric_limits<uint32_t>::max()).toInt64(), int64_t{0xFFFFFFFF});
    EXPECT_TRUE(EncodableValue(1.5f).isDouble());
    EXPECT_EQ(EncodableValue("abc").asString(), "abc");
    EXPECT_EQ(EncodableValue(std::string_view("abc")).asString(), "abc");
    EXPECT_TRUE(EncodableValue(EncodableBytes{1, 2}).isBytes());
}

TEST(EncodableValueTest, ToInt64AcceptsBothIntegerKindsOnly) {
    EXPECT_EQ(EncodableValue(-5).toInt64(), -5);
    EXPECT_EQ(EncodableValue(std::numeric_limits<int64_t>::min()).toInt64(),
              std::numeric_limits<int64_t>::min());
    // A whole double is not converted, and text is not parsed.
    EXPECT_EQ(EncodableValue(5.0).toInt64(), std::nullopt);
    EXPECT_EQ(EncodableValue("5").toInt64(), std::nullopt);
}

TEST(EncodableValueTest, FindLooksUpMapEntries) {
    const EncodableValue map(EncodableMap{{"name", "mic"}, {"", 0}});
    ASSERT_NE(map.find("name"), nullptr);
    EXPECT_EQ(*map.find("name"), EncodableValue("mic"));
    // The empty string is an ordinary key, and an entry holding 0 still counts as found.
    EXPECT_NE(map.find(""), nullptr);
    EXPECT_EQ(map.find("missing"), nullptr);
    // A value that is no map has no entries, even if it is a list containing the text searched
    // for.
    EXPECT_EQ(EncodableValue(EncodableList{"name"}).find("name"), nullptr);
    EXPECT_EQ(EncodableValue().find("name"), nullptr);
}

TEST(EncodableValueTest, EqualityIsStructuralAndReflexiveForNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A floating-point NaN is unequal to itself, so equality needs a special case, also inside
    // lists. Without it, a round-trip check could not compare NaN.
    EXPECT_EQ(EncodableValue(nan), EncodableValue(nan));
    EXPECT_EQ(EncodableValue(EncodableList{nan, 1}), EncodableValue(EncodableList{nan, 1}));
    EXPECT_NE(EncodableValue(nan), EncodableValue(0.0));
    // Same number, different kinds: not equal.
    EXPECT_NE(EncodableValue(1), EncodableValue(int64_t{1}));
    EXPECT_NE(EncodableValue(1), EncodableValue(1.0));
    EXPECT_NE(EncodableValue(EncodableMap{{"a", 1}}), EncodableValue(EncodableMap{{"a", 2}}));
    EXPECT_NE(EncodableValue(""), EncodableValue());
}

}  // namespace
}  // namespace engine
