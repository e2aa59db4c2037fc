#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/codec/byte_buffer.h"
#include "engine/codec/decode_result.h"
#include "engine/codec/encodable_value.h"

namespace engine {

using DecodeResult = DecodeResultOf<EncodableValue>;

// The binary encoding of EncodableValue shared by the application, the Linux host and the
// Windows host. Each value is a tag byte followed by its payload:
//
//   0  null                     (no payload)
//   1  true, 2 false            (no payload)
//   3  int32                    4 bytes little-endian
//   4  int64                    8 bytes little-endian
//   6  double                   zero padding up to the next multiple of 8 counted from the start
//                               of the buffer, then 8 bytes little-endian IEEE 754
//   7  string                   size, then that many bytes of UTF-8
//   8  byte array               size, then the bytes
//   12 list                     size (element count), then the elements
//   13 map                      size (entry count), then key, value, key, value... where every
//                               key is a string value (tag 7); keys are unique, written in order
//
// A size is one byte when below 254; 254 followed by a uint16 LE; or 255 followed by a uint32
// LE. The decoder accepts a wider size form than needed; the encoder always writes the shortest.
//
// The decoder reads another program's bytes, so it rejects instead of trusting: unknown tags,
// truncation, sizes past the end of the input, invalid UTF-8, lists and maps nested deeper
// than kMaxNestingDepth, non-string or duplicate map keys and bytes left after the value.
// It never allocates more than the remaining input could describe.
class StandardCodec {
public:
    enum Tag : uint8_t {
        kNull = 0,
        kTrue = 1,
        kFalse = 2,
        kInt32 = 3,
        kInt64 = 4,
        kDouble = 6,
        kString = 7,
        kBytes = 8,
        kList = 12,
        kMap = 13,
    };

    // Lists and maps may contain lists and maps down to this many levels (the outermost
    // container counts as one).
    static constexpr size_t kMaxNestingDepth = 64;

    static ByteBuffer encode(const EncodableValue& value);
    // The whole input must be exactly one value.
    static DecodeResult decode(const uint8_t* data, size_t size);
    static DecodeResult decode(const ByteBuffer& bytes) {
        return decode(bytes.data(), bytes.size());
    }

    // Building blocks for formats made of several values in one buffer (method calls, reply
    // envelopes). Doubles are aligned relative to the start of |out| and of |data|.
    static void writeValue(ByteBuffer& out, const EncodableValue& value);
    static void writeSize(ByteBuffer& out, size_t size);
    // Reads one value starting at |offset| and advances |offset| past it.
    static DecodeResult readValue(const uint8_t* data, size_t size, size_t& offset);
};

}  // namespace engine
