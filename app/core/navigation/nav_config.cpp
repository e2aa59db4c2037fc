/*
 * Builds a loaded configuration from two bools, contact first, although the struct holds imEnabled
 * first.
 */
#include "core/navigation/nav_config.h"

namespace app {

NavConfig NavConfig::copyWith(bool contactEnabledValue, bool imEnabledValue) const {
    return NavConfig{
        .imEnabled = imEnabledValue, .contactEnabled = contactEnabledValue, .loaded = true};
}

}  // namespace app
