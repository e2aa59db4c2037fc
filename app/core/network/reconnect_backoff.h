#pragma once

#include <chrono>

namespace app {

// The wait before the next reconnect: 2^n units after n earlier failures, capped at 30 units
// (1, 2, 4, 8, 16, 30, 30, ...), plus a jitter of [0, 1) unit, rounded to the millisecond. A unit
// is one second in the application; tests shrink it.
class ReconnectBackoff {
public:
    static constexpr int kCapUnits = 30;
    static constexpr std::chrono::milliseconds kDefaultUnit{1000};

    // |jitter| is drawn uniformly from [0, 1).
    static std::chrono::milliseconds delay(int priorFailures, double jitter,
                                           std::chrono::milliseconds unit = kDefaultUnit);
};

}  // namespace app
