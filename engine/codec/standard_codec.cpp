/*
 * Writes a value as a tag byte followed by its payload, recursing through lists and maps, and
 * reads it back with a cursor over the input. Multi-byte numbers are little-endian whatever the
 * machine's own byte order. The reader checks that bytes are there before it touches them; the
 * first failure records a reason with its offset, and false then passes up through the callers.
 * Padding before doubles counts from the start of the buffer, so a value must be read at the same
 * offset, modulo 8, at which it was written.
 */
#include "engine/codec/standard_codec.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/codec/utf8.h"

namespace engine {

namespace {

// A first size byte below 254 is the size itself; 254 announces a 16-bit size and 255 a 32-bit
// one.
constexpr uint8_t kSize16Marker = 254;
constexpr uint8_t kSize32Marker = 255;
constexpr size_t kDoubleAlignment = 8;
constexpr size_t kMaxUpfrontListCapacity = 256;

template <typename T>
void writeLittleEndian(ByteBuffer& out, T value) {
    using U = std::make_unsigned_t<T>;
    // Working on the unsigned pattern keeps negative numbers in two's complement: int32 -2 becomes
    // FE FF FF FF.
    auto bits = static_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<uint8_t>(bits & 0xFF));
        bits = static_cast<U>(bits >> 8);
    }
}

// |size| counts bytes, not characters. An empty string is just the tag and a size of 0.
void writeString(ByteBuffer& out, uint8_t tag, const uint8_t* bytes, size_t size) {
    out.push_back(tag);
    StandardCodec::writeSize(out, size);
    out.insert(out.end(), bytes, bytes + size);
}

// A cursor over input it does not own. It relies on pos_ never passing size_, so the starting
// offset must already be within the input. Outputs are assigned only when a read succeeds.
class Reader {
public:
    Reader(const uint8_t* data, size_t size, size_t offset)
        : data_(data), size_(size), pos_(offset) {}

    size_t position() const { return pos_; }
    const std::string& error() const { return error_; }

    // |depth| is the number of lists and maps around this value; entering one adds 1, and the
    // limit on it bounds the recursion that hostile or broken input could cause.
    bool readValue(EncodableValue& out, size_t depth) {
        const size_t tagOffset = pos_;
        uint8_t tag = 0;
        if (!readByte(tag, "value tag")) return false;
        switch (tag) {
            case StandardCodec::kNull:
                out = EncodableValue();
                return true;
            case StandardCodec::kTrue:
                out = EncodableValue(true);
                return true;
            case StandardCodec::kFalse:
                out = EncodableValue(false);
                return true;
            case StandardCodec::kInt32: {
                uint32_t bits = 0;
                if (!readLittleEndian(bits, "int32")) return false;
                out = EncodableValue(static_cast<int32_t>(bits));
                return true;
            }
            case StandardCodec::kInt64: {
                uint64_t bits = 0;
                if (!readLittleEndian(bits, "int64")) return false;
                out = EncodableValue(static_cast<int64_t>(bits));
                return true;
            }
            case StandardCodec::kDouble:
                return readDouble(out);
            case StandardCodec::kString:
                return readString(out);
            case StandardCodec::kBytes:
                return readBytes(out);
            case StandardCodec::kList:
                return readList(out, depth + 1);
            case StandardCodec::kMap:
                return readMap(out, depth + 1);
            default:
                // Step back so that the reported offset is that of the tag, not of the byte after
                // it.
                pos_ = tagOffset;
                return fail("unknown value tag " + std::to_string(tag));
        }
    }

private:
    size_t remaining() const { return size_ - pos_; }

    bool fail(const std::string& what) {
        // Reports the current position, so a caller that wants another offset must set pos_ first.
        error_ = what + " at offset " + std::to_string(pos_);
        return false;
    }

    bool readByte(uint8_t& out, const char* what) {
        if (remaining() < 1) return fail(std::string("truncated input: expected ") + what);
        out = data_[pos_++];
        return true;
    }

    template <typename U>
    bool readLittleEndian(U& out, const char* what) {
        if (remaining() < sizeof(U)) return fail(std::string("truncated ") + what);
        U value = 0;
        // Bytes 2C 01 give 0x2C + (0x01 << 8) = 300. The cast comes before the shift because a
        // byte promoted to int could not be shifted by 32 or more.
        for (size_t i = 0; i < sizeof(U); ++i) value |= static_cast<U>(data_[pos_ + i]) << (8 * i);
        pos_ += sizeof(U);
        out = value;
        return true;
    }

    // Reverses writeSize: FE 2C 01 reads as 300. A longer form than needed is accepted too, so FE
    // 05 00 reads as 5.
    bool readSize(size_t& out) {
        uint8_t first = 0;
        if (!readByte(first, "size")) return false;
        if (first < kSize16Marker) {
            out = first;
        } else if (first == kSize16Marker) {
            uint16_t v = 0;
            if (!readLittleEndian(v, "size")) return false;
            out = v;
        } else {
            uint32_t v = 0;
            if (!readLittleEndian(v, "size")) return false;
            out = v;
        }
        return true;
    }

    bool readDouble(EncodableValue& out) {
        // At position 9 this is (8 - 1) % 8 = 7, which leads to 16; at position 8 the outer modulo
        // turns 8 into 0. The skipped bytes are not checked for being zero.
        const size_t padding = (kDoubleAlignment - pos_ % kDoubleAlignment) % kDoubleAlignment;
        if (remaining() < padding) return fail("truncated double padding");
        pos_ += padding;
        uint64_t bits = 0;
        if (!readLittleEndian(bits, "double")) return false;
        double value = 0;
        static_assert(sizeof(value) == sizeof(bits));
        // Copies the bit pattern unchanged; a cast would convert the integer's numeric value
        // instead.
        std::memcpy(&value, &bits, sizeof(value));
        out = EncodableValue(value);
        return true;
    }

    // Reads a size and checks that that many bytes follow.
    bool readPayloadSize(size_t& size, const char* what) {
        if (!readSize(size)) return false;
        // Compared with what is left rather than as pos_ + size, a sum that could wrap around.
        if (size > remaining()) {
            return fail(std::string(what) + " of " + std::to_string(size) +
                        " bytes runs past the end");
        }
        return true;
    }

    bool readString(EncodableValue& out) {
        size_t size = 0;
        if (!readPayloadSize(size, "string")) return false;
        // Checked before pos_ moves, so the error names the start of the text.
        if (!isValidUtf8(data_ + pos_, size)) return fail("string is not valid UTF-8");
        out = EncodableValue(std::string(reinterpret_cast<const char*>(data_ + pos_), size));
        pos_ += size;
        return true;
    }

    bool readBytes(EncodableValue& out) {
        size_t size = 0;
        if (!readPayloadSize(size, "byte array")) return false;
        out = EncodableValue(EncodableBytes(data_ + pos_, data_ + pos_ + size));
        pos_ += size;
        return true;
    }

    bool readList(EncodableValue& out, size_t depth) {
        // Checked on entry, before the count is read or an element is visited.
        if (depth > StandardCodec::kMaxNestingDepth)
            return fail("lists and maps nested too deeply");
        size_t count = 0;
        if (!readSize(count)) return false;
        // Every element takes at least its tag byte.
        if (count > remaining())
            return fail("list of " + std::to_string(count) + " elements runs past the end");
        EncodableList list;
        // Grow as elements arrive beyond a small head start: nested lists that each claim the
        // rest of the input must not multiply into a huge up-front allocation.
        list.reserve(std::min(count, kMaxUpfrontListCapacity));
        for (size_t i = 0; i < count; ++i) {
            list.emplace_back();
            // Decoded in place; a nested list fills its own vector, so this reference stays valid
            // during the call.
            if (!readValue(list.back(), depth)) return false;
        }
        out = EncodableValue(std::move(list));
        return true;
    }

    bool readMap(EncodableValue& out, size_t depth) {
        if (depth > StandardCodec::kMaxNestingDepth)
            return fail("lists and maps nested too deeply");
        size_t count = 0;
        if (!readSize(count)) return false;
        // Every entry takes at least a key tag, a key size and a value tag.
        if (count > remaining() / 3)
            return fail("map of " + std::to_string(count) + " entries runs past the end");
        EncodableMap map;
        for (size_t i = 0; i < count; ++i) {
            // The count check above assumes the smallest entries; longer ones can still use up the
            // input early.
            if (remaining() < 1) return fail("truncated input: expected map key");
            // Only peeks at the tag, since readValue reads it again. This is what makes the get_if
            // below non-null.
            if (data_[pos_] != StandardCodec::kString) return fail("map key is not a string");
            const size_t keyOffset = pos_;
            EncodableValue key;
            if (!readValue(key, depth)) return false;
            EncodableValue value;
            if (!readValue(value, depth)) return false;
            // emplace refuses a key already present. Going back to keyOffset makes the error name
            // the repeated key, not the end of its value.
            if (!map.emplace(std::move(*key.get_if<std::string>()), std::move(value)).second) {
                pos_ = keyOffset;
                return fail("duplicate map key");
            }
        }
        out = EncodableValue(std::move(map));
        return true;
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_;
    std::string error_;
};

}  // namespace

// Picks the shortest form: 253 becomes FD, 254 becomes FE FE 00, and 65536 becomes FF 00 00 01 00.
void StandardCodec::writeSize(ByteBuffer& out, size_t size) {
    if (size < kSize16Marker) {
        out.push_back(static_cast<uint8_t>(size));
    } else if (size <= std::numeric_limits<uint16_t>::max()) {
        out.push_back(kSize16Marker);
        writeLittleEndian(out, static_cast<uint16_t>(size));
    } else if (size <= std::numeric_limits<uint32_t>::max()) {
        out.push_back(kSize32Marker);
        writeLittleEndian(out, static_cast<uint32_t>(size));
    } else {
        // Bytes already appended, such as the value's tag, stay in |out| when this throws.
        throw std::length_error(
            "StandardCodec: a string, list or map of 4 GiB or more cannot be encoded");
    }
}

void StandardCodec::writeValue(ByteBuffer& out, const EncodableValue& value) {
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out.push_back(kNull);
            } else if constexpr (std::is_same_v<T, bool>) {
                out.push_back(v ? kTrue : kFalse);
            } else if constexpr (std::is_same_v<T, int32_t>) {
                out.push_back(kInt32);
                writeLittleEndian(out, v);
            } else if constexpr (std::is_same_v<T, int64_t>) {
                out.push_back(kInt64);
                writeLittleEndian(out, v);
            } else if constexpr (std::is_same_v<T, double>) {
                // The tag goes before the padding. In an empty buffer a double thus takes 1 tag
                // byte, 7 zeros and 8 bytes of data, 16 in all.
                out.push_back(kDouble);
                while (out.size() % kDoubleAlignment != 0) out.push_back(0);
                uint64_t bits = 0;
                std::memcpy(&bits, &v, sizeof(bits));
                writeLittleEndian(out, bits);
            } else if constexpr (std::is_same_v<T, std::string>) {
                writeString(out, kString, reinterpret_cast<const uint8_t*>(v.data()), v.size());
            } else if constexpr (std::is_same_v<T, EncodableBytes>) {
                writeString(out, kBytes, v.data(), v.size());
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                out.push_back(kList);
                writeSize(out, v.size());
                for (const auto& element : v) writeValue(out, element);
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                out.push_back(kMap);
                writeSize(out, v.size());
                // Entries go out in key order, so the order in which they were inserted does not
                // affect the bytes.
                for (const auto& [key, element] : v) {
                    writeString(out, kString, reinterpret_cast<const uint8_t*>(key.data()),
                                key.size());
                    writeValue(out, element);
                }
            }
        },
        value.variant());
}

// Starts from an empty buffer, so padding counts from 0, just as decode() expects.
ByteBuffer StandardCodec::encode(const EncodableValue& value) {
    ByteBuffer out;
    writeValue(out, value);
    return out;
}

// |offset| moves past the value only on success, so several values can be read in turn. Pass the
// whole buffer each time and not a pointer to the next value, or the double padding would be
// computed from the wrong start.
DecodeResult StandardCodec::readValue(const uint8_t* data, size_t size, size_t& offset) {
    // Keeps the reader's count of remaining bytes from wrapping. An offset equal to |size| passes
    // and then fails as truncated input.
    if (offset > size) return DecodeResult::failure("read offset past the end of the input");
    Reader reader(data, size, offset);
    EncodableValue value;
    if (!reader.readValue(value, 0)) return DecodeResult::failure(reader.error());
    offset = reader.position();
    return DecodeResult::success(std::move(value));
}

DecodeResult StandardCodec::decode(const uint8_t* data, size_t size) {
    size_t offset = 0;
    DecodeResult result = readValue(data, size, offset);
    // One value has to fill the input: a 3-byte input whose value ends at offset 1 fails with 2
    // unexpected bytes.
    if (result.ok() && offset != size) {
        return DecodeResult::failure(std::to_string(size - offset) +
                                     " unexpected bytes after the value at offset " +
                                     std::to_string(offset));
    }
    return result;
}

}  // namespace engine
