/*
 * Turns the stored preference into a usable scale and separately holds the process-wide one, which
 * changes only through its setter.
 */
#include "main/text_scale.h"

#include <algorithm>
#include <cmath>

#include "engine/storage/preference_store.h"

namespace app {

namespace {
double gTextScale = kDefaultTextScale;
}  // namespace

double textScaleFrom(const engine::PreferenceStore& prefs) {
    const std::optional<double> stored = prefs.getDouble(QLatin1String(kTextScaleKey));
    // NaN would pass through clamp unchanged. Stored 5.0 gives 3.0.
    if (!stored || !std::isfinite(*stored) || *stored <= 0) return kDefaultTextScale;
    return std::clamp(*stored, kMinTextScale, kMaxTextScale);
}

double globalTextScale() {
    return gTextScale;
}

void setGlobalTextScale(double scale) {
    gTextScale = scale;
}

}  // namespace app
