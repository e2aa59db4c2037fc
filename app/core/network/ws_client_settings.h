#pragma once

#include <QtGlobal>
#include <chrono>
#include <functional>

namespace app {

// The timings and the clock of WsClient; tests shrink the intervals and pin the clock.
struct WsClientSettings {
    std::chrono::milliseconds heartbeatInterval{20'000};
    // More than this without any incoming frame counts as a dead connection.
    std::chrono::milliseconds silenceTimeout{50'000};
    std::chrono::milliseconds connectTimeout{10'000};
    // One unit of the back-off schedule (see ReconnectBackoff).
    std::chrono::milliseconds backoffUnit{1'000};
    // A token expiring within this many seconds is refreshed before connecting.
    std::chrono::seconds refreshLeeway{90};
    // Milliseconds since the epoch; the system clock when empty.
    std::function<qint64()> now;
    // Uniform in [0, 1); a random generator when empty.
    std::function<double()> jitter;
};

}  // namespace app
