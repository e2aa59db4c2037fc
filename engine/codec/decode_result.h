#pragma once

#include <optional>
#include <string>
#include <utility>

namespace engine {

// The outcome of decoding bytes from another program: a value, or a readable reason why the
// bytes were rejected. Decoders report errors this way and never throw.
template <typename T>
struct DecodeResultOf {
    std::optional<T> value;
    std::string error;

    static DecodeResultOf success(T v) { return {std::move(v), {}}; }
    static DecodeResultOf failure(std::string reason) { return {std::nullopt, std::move(reason)}; }

    bool ok() const { return value.has_value(); }
    explicit operator bool() const { return ok(); }
};

}  // namespace engine
