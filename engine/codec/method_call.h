#pragma once

#include <string>

#include "engine/codec/encodable_value.h"

namespace engine {

// A request to run |method| on the other side of a method channel.
struct MethodCall {
    std::string method;
    EncodableValue arguments;

    friend bool operator==(const MethodCall&, const MethodCall&) = default;
};

}  // namespace engine
