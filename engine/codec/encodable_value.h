#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace engine {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<std::string, EncodableValue>;
using EncodableBytes = std::vector<uint8_t>;

// A value that crosses a channel: null, bool, int32, int64, double, UTF-8 string, bytes, list
// or string-keyed map. Strings must hold valid UTF-8 (the decoder rejects anything else); use
// bytes for arbitrary binary data.
class EncodableValue {
public:
    using Variant = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string,
                                 EncodableBytes, EncodableList, EncodableMap>;

    EncodableValue() = default;
    EncodableValue(std::nullptr_t) {}
    EncodableValue(bool v) : value_(v) {}
    EncodableValue(int32_t v) : value_(v) {}
    EncodableValue(int64_t v) : value_(v) {}
    // Other integer types (long long on Linux, long on Windows, unsigned...): 32-bit signed
    // ones stay int32, everything wider or unsigned of 32 bits or more becomes int64.
    // clang-format off
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, int32_t> && !std::same_as<T, int64_t>)
    EncodableValue(T v) {
        if constexpr (std::is_signed_v<T> && sizeof(T) <= sizeof(int32_t))
            value_ = static_cast<int32_t>(v);
        else if constexpr (!std::is_signed_v<T> && sizeof(T) < sizeof(int32_t))
            value_ = static_cast<int32_t>(v);
        else
            value_ = static_cast<int64_t>(v);
    }
    // clang-format on
    EncodableValue(double v) : value_(v) {}
    EncodableValue(const char* v) : value_(std::string(v)) {}
    EncodableValue(std::string v) : value_(std::move(v)) {}
    EncodableValue(std::string_view v) : value_(std::string(v)) {}
    EncodableValue(EncodableBytes v) : value_(std::move(v)) {}
    EncodableValue(EncodableList v) : value_(std::move(v)) {}
    EncodableValue(EncodableMap v) : value_(std::move(v)) {}
    // Any other pointer would silently turn into a bool.
    // clang-format off
    template <typename T>
        requires(!std::same_as<std::remove_cv_t<T>, char>)
    EncodableValue(T*) = delete;
    // clang-format on

    bool isNull() const { return holds<std::monostate>(); }
    bool isBool() const { return holds<bool>(); }
    bool isInt32() const { return holds<int32_t>(); }
    bool isInt64() const { return holds<int64_t>(); }
    bool isInt() const { return isInt32() || isInt64(); }
    bool isDouble() const { return holds<double>(); }
    bool isString() const { return holds<std::string>(); }
    bool isBytes() const { return holds<EncodableBytes>(); }
    bool isList() const { return holds<EncodableList>(); }
    bool isMap() const { return holds<EncodableMap>(); }

    // Checked accessors: std::bad_variant_access when the value has another type.
    bool asBool() const { return std::get<bool>(value_); }
    int32_t asInt32() const { return std::get<int32_t>(value_); }
    int64_t asInt64() const { return std::get<int64_t>(value_); }
    double asDouble() const { return std::get<double>(value_); }
    const std::string& asString() const { return std::get<std::string>(value_); }
    const EncodableBytes& asBytes() const { return std::get<EncodableBytes>(value_); }
    const EncodableList& asList() const { return std::get<EncodableList>(value_); }
    EncodableList& asList() { return std::get<EncodableList>(value_); }
    const EncodableMap& asMap() const { return std::get<EncodableMap>(value_); }
    EncodableMap& asMap() { return std::get<EncodableMap>(value_); }

    // Pointer to the held T, or nullptr when the value has another type.
    template <typename T>
    const T* get_if() const {
        return std::get_if<T>(&value_);
    }
    template <typename T>
    T* get_if() {
        return std::get_if<T>(&value_);
    }

    // Either integer kind widened to int64; nullopt for anything else.
    std::optional<int64_t> toInt64() const;

    // The entry |key| of a map; nullptr when absent or when this is not a map.
    const EncodableValue* find(std::string_view key) const;

    const Variant& variant() const { return value_; }
    Variant& variant() { return value_; }

    // Structural equality. Doubles compare with ==, except that NaN equals NaN, so that every
    // value equals itself (a decoded message compares equal to its re-decoded copy).
    friend bool operator==(const EncodableValue& a, const EncodableValue& b);

private:
    template <typename T>
    bool holds() const {
        return std::holds_alternative<T>(value_);
    }

    Variant value_;
};

}  // namespace engine
