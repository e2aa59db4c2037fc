/*
 * Builds the three kinds of response and their log line. Each factory starts from the default
 * response, which is "not implemented", and fills only the field of its own kind, so the other
 * fields stay at their defaults and equality can compare them all.
 */
#include "engine/codec/method_response.h"

#include <utility>

namespace engine {

MethodResponse MethodResponse::success(EncodableValue value) {
    MethodResponse r;
    r.kind_ = Kind::kSuccess;
    r.value_ = std::move(value);
    return r;
}

MethodResponse MethodResponse::failure(MethodError error) {
    MethodResponse r;
    r.kind_ = Kind::kError;
    r.error_ = std::move(error);
    return r;
}

MethodResponse MethodResponse::failure(std::string code, std::optional<std::string> message,
                                       EncodableValue details) {
    return failure(MethodError{std::move(code), std::move(message), std::move(details)});
}

MethodResponse MethodResponse::notImplemented() {
    return MethodResponse();
}

std::string MethodResponse::describe() const {
    switch (kind_) {
        case Kind::kSuccess:
            return "success";
        case Kind::kError:
            // Code "io" with message "disk full" gives "error io: disk full"; without a message it
            // is just "error io".
            return "error " + error_.code +
                   (error_.message ? ": " + *error_.message : std::string());
        case Kind::kNotImplemented:
            break;
    }
    return "not implemented";
}

}  // namespace engine
