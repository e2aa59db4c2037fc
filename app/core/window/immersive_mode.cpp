#include "core/window/immersive_mode.h"

namespace app {

ImmersiveMode& ImmersiveMode::instance() {
    static ImmersiveMode mode;
    return mode;
}

void ImmersiveMode::set(bool on) {
    ImmersiveMode& mode = instance();
    if (mode.on_ == on) return;
    mode.on_ = on;
    emit mode.changed(on);
}

}  // namespace app
