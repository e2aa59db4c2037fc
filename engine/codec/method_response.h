#pragma once

#include <optional>
#include <string>

#include "engine/codec/encodable_value.h"

namespace engine {

// Error code of the response that stands for a reply (or a call) whose bytes could not be
// decoded; the message then says why.
inline constexpr char kDecodeErrorCode[] = "decode_error";

// An error answer of a method call, or an error event of an event stream.
struct MethodError {
    std::string code;
    std::optional<std::string> message;
    EncodableValue details;

    friend bool operator==(const MethodError&, const MethodError&) = default;
};

// The answer to a method call: success with a value, an error, or "not implemented" (nobody
// handles the channel or the method on the other side).
class MethodResponse {
public:
    enum class Kind { kSuccess, kError, kNotImplemented };

    // Not implemented.
    MethodResponse() = default;

    static MethodResponse success(EncodableValue value = {});
    static MethodResponse failure(MethodError error);
    static MethodResponse failure(std::string code,
                                  std::optional<std::string> message = std::nullopt,
                                  EncodableValue details = {});
    static MethodResponse notImplemented();

    Kind kind() const { return kind_; }
    bool isSuccess() const { return kind_ == Kind::kSuccess; }
    bool isError() const { return kind_ == Kind::kError; }
    bool isNotImplemented() const { return kind_ == Kind::kNotImplemented; }

    // The success value; null for the other kinds.
    const EncodableValue& value() const { return value_; }
    // The error; an empty code for the other kinds.
    const MethodError& error() const { return error_; }

    // One line for logs: "success", "error <code>: <message>" or "not implemented".
    std::string describe() const;

    friend bool operator==(const MethodResponse&, const MethodResponse&) = default;

private:
    Kind kind_ = Kind::kNotImplemented;
    EncodableValue value_;
    MethodError error_;
};

}  // namespace engine
