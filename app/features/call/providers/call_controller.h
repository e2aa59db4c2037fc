#pragma once

#include "engine/state/provider.h"

namespace engine {
class Ref;
}

namespace app {

// The one-to-one call state machine of the run. It subscribes to no call event yet and places no
// call; creating it is all that happens.
class CallController {
public:
    explicit CallController(engine::Ref& ref);

    CallController(const CallController&) = delete;
    CallController& operator=(const CallController&) = delete;
};

// Created on the first read; the root view reads it on the first WebSocket event.
extern const engine::Provider<CallController> callControllerProvider;

}  // namespace app
