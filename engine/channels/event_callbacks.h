#pragma once

#include <functional>

#include "engine/codec/encodable_value.h"
#include "engine/codec/method_response.h"

namespace engine {

// What the listening side of an event channel is told.
using EventCallback = std::function<void(const EncodableValue& event)>;
using EventErrorCallback = std::function<void(const MethodError& error)>;
using EventDoneCallback = std::function<void()>;

}  // namespace engine
