#include "core/network/reconnect_backoff.h"

#include <algorithm>
#include <cmath>

namespace app {

std::chrono::milliseconds ReconnectBackoff::delay(int priorFailures, double jitter,
                                                  std::chrono::milliseconds unit) {
    // 2^5 already passes the cap, so larger exponents never need computing.
    const int exponent = std::clamp(priorFailures, 0, 5);
    const int base = std::min(1 << exponent, kCapUnits);
    const double units = base + std::clamp(jitter, 0.0, 1.0);
    return std::chrono::milliseconds(std::llround(units * double(unit.count())));
}

}  // namespace app
