#pragma once

#include <QString>

namespace engine {

// Whose an instance is. A signed-in user's instances end whole with
// ProviderContainer::endSession(); the run's (the machine's settings, the transport, the window)
// stay.
enum class ProviderLifetime { session, run };

struct ProviderOptions {
    // Shown in diagnostics (dependency cycles, flush loops).
    QString name{};
    // Dispose the instance once nothing watches or listens to it any more (checked on the next
    // event-loop turn); it is recreated by the next read.
    bool autoDispose = false;
    // Everything is the signed-in user's unless it says why it outlives a session.
    ProviderLifetime lifetime = ProviderLifetime::session;
};

}  // namespace engine
