#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

// Whether |size| bytes at |data| are well-formed UTF-8: no overlong forms, no surrogates
// (U+D800..U+DFFF), nothing above U+10FFFF, no truncated or stray continuation bytes.
bool isValidUtf8(const uint8_t* data, size_t size);

}  // namespace engine
