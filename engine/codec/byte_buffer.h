#pragma once

#include <cstdint>
#include <vector>

namespace engine {

// Encoded bytes as they cross a channel.
using ByteBuffer = std::vector<uint8_t>;

}  // namespace engine
