/*
 * Measures a lock's age in minutes cut toward zero: 599 seconds count as 9 and block, 600 do not;
 * -599 blocks too.
 */
#include "core/update/installer/update_lock_rules.h"

namespace app::installer {

long long UpdateLockRules::wholeMinutes(std::chrono::seconds age) {
    return std::chrono::duration_cast<std::chrono::minutes>(age).count();
}

bool UpdateLockRules::blocks(std::chrono::seconds age) {
    const long long minutes = wholeMinutes(age);
    return minutes < kStaleAfter.count() && minutes > -kStaleAfter.count();
}

}  // namespace app::installer
