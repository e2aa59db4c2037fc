#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QLockFile>
#include <QMetaObject>
#include <optional>
#include <string>

#include "engine/channels/local_message_hub.h"
#include "engine/channels/method_channel.h"
#include "engine/codec/method_response.h"
#include "tests/support/await.h"

namespace host_test {

// A messenger like the engine's: both ends on the Qt thread.
struct QtHub {
    engine::LocalMessageHub hub{[](std::function<void()> task) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
    }};

    // Calls |method| from the application's end and waits for the answer (nullopt on timeout).
    std::optional<engine::MethodResponse> call(const std::string& channel, const std::string& method,
                                               const engine::EncodableValue& arguments = {},
                                               std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::optional<engine::MethodResponse> response;
        engine::MethodChannel(hub.appSide(), channel)
            .invokeMethod(method, arguments, [&](engine::MethodResponse r) { response = std::move(r); });
        testing_support::waitUntil([&] { return response.has_value(); }, timeout);
        return response;
    }
};

// Tests that change or watch the shared PulseAudio server run one at a time across processes
// (CTest runs test cases in parallel); a crashed holder's lock counts as stale.
class PulseServerLock {
public:
    PulseServerLock() { file_.lock(); }

private:
    QLockFile file_{QDir::temp().filePath(QStringLiteral("quenlo_pulse_tests.lock"))};
};

}  // namespace host_test
