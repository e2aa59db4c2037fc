#pragma once

#include <optional>
#include <string>

#include "engine/channels/local_message_hub.h"
#include "engine/channels/method_channel.h"
#include "engine/codec/method_response.h"
#include "host/win32/embedding/win32_task_runner.h"
#include "tests/win32/support/message_pump.h"

namespace win32_test {

// A messenger like the engine's: both ends on this thread, tasks through window messages.
struct HubOnThisThread {
    embedding::Win32TaskRunner runner;
    engine::LocalMessageHub hub{runner.runner()};

    // Calls |method| from the application's end and waits for the answer (nullopt on timeout).
    std::optional<engine::MethodResponse> Call(const std::string& channel, const std::string& method,
                                               const engine::EncodableValue& arguments = {}) {
        std::optional<engine::MethodResponse> response;
        engine::MethodChannel(hub.appSide(), channel)
            .invokeMethod(method, arguments, [&](engine::MethodResponse r) { response = std::move(r); });
        PumpUntil([&] { return response.has_value(); });
        return response;
    }
};

}  // namespace win32_test
