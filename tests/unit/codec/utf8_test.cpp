/*
 * Runs isValidUtf8 over a table of byte sequences, each with the verdict expected of it. The
 * sequences sit on both sides of the limits of well-formed UTF-8: shortest forms, the surrogate
 * gap, the highest code point and cut-off tails.
 */
#include "engine/codec/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

struct Utf8Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool valid;
};

TEST(Utf8Test, AcceptsWellFormedAndRejectsEverythingElse) {
    // The rejected neighbours are one step past an accepted one: E0 9F BF would decode to U+07FF,
    // which fits in two bytes, while E0 A0 80 is U+0800 and needs three. Likewise F4 90 80 80
    // would be U+110000, one above the maximum.
    const std::vector<Utf8Case> cases = {
        {"empty", {}, true},
        {"ascii", {'a', 'b', 0x00, 0x7F}, true},
        {"two bytes (U+00E9)", {0xC3, 0xA9}, true},
        {"three bytes (U+20AC)", {0xE2, 0x82, 0xAC}, true},
        {"four bytes (U+1D11E)", {0xF0, 0x9D, 0x84, 0x9E}, true},
        {"last before surrogates (U+D7FF)", {0xED, 0x9F, 0xBF}, true},
        {"first after surrogates (U+E000)", {0xEE, 0x80, 0x80}, true},
        {"highest code point (U+10FFFF)", {0xF4, 0x8F, 0xBF, 0xBF}, true},
        {"smallest three-byte form (U+0800)", {0xE0, 0xA0, 0x80}, true},
        {"smallest four-byte form (U+10000)", {0xF0, 0x90, 0x80, 0x80}, true},
        {"overlong two bytes C0", {0xC0, 0xAF}, false},
        {"overlong two bytes C1", {0xC1, 0xBF}, false},
        {"overlong three bytes", {0xE0, 0x80, 0xAF}, false},
        {"overlong three bytes at limit", {0xE0, 0x9F, 0xBF}, false},
        {"overlong four bytes", {0xF0, 0x8F, 0xBF, 0xBF}, false},
        {"high surrogate", {0xED, 0xA0, 0x80}, false},
        {"low surrogate", {0xED, 0xBF, 0xBF}, false},
        {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, false},
        {"lead F5", {0xF5, 0x80, 0x80, 0x80}, false},
        {"lead FF", {0xFF}, false},
        {"stray continuation", {'a', 0x80}, false},
        {"truncated two bytes", {0xC3}, false},
        {"truncated three bytes", {0xE2, 0x82}, false},
        {"truncated four bytes", {0xF0, 0x9D, 0x84}, false},
        {"continuation replaced by ascii", {0xE2, 0x41, 0xAC}, false},
        {"last continuation replaced by ascii", {0xF0, 0x9D, 0x84, 0x41}, false},
    };
    for (const auto& c : cases) {
        // The empty case may pass a null pointer, so the zero length alone has to decide it.
        EXPECT_EQ(isValidUtf8(c.bytes.data(), c.bytes.size()), c.valid) << c.name;
    }
}

}  // namespace
}  // namespace engine
