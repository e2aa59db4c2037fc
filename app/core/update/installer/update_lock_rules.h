#pragma once

#include <chrono>

namespace app::installer {

// When another run's lock file still keeps this run out.
class UpdateLockRules {
public:
    static constexpr std::chrono::minutes kStaleAfter{10};

    // |age| is now minus the lock's last-modified time. A lock younger than ten whole minutes
    // blocks; so does one dated slightly ahead (clocks of two processes), but one dated more than
    // that far in the future came from a clock that was set back and is taken over, or it would
    // block for as long as the clock was wrong.
    static bool blocks(std::chrono::seconds age);
    static long long wholeMinutes(std::chrono::seconds age);
};

}  // namespace app::installer
