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
    // A connection that held this long counts as a success and starts the back-off afresh; one the
    // server drops sooner counts as another failure.
    std::chrono::milliseconds stableAfter{20'000};
    // A token expiring within this many seconds is refreshed before connecting.
    std::chrono::seconds refreshLeeway{90};
    // Milliseconds since the epoch; the system clock when empty. Only for token expiry and frame
    // timestamps: it may jump.
    std::function<qint64()> now;
    // Milliseconds of a monotonic clock, for the silence detection; the steady clock when empty.
    std::function<qint64()> monotonicNow;
    // Uniform in [0, 1); a random generator when empty.
    std::function<double()> jitter;
};

}  // namespace app
