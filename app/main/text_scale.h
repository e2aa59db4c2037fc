#pragma once

#include <QString>

namespace engine {
class PreferenceStore;
}

namespace app {

// The preference holding the process-wide text scale; nothing in the application writes it.
inline constexpr auto kTextScaleKey = "text_scale_factor";
// The scale when the preference is absent or unusable.
inline constexpr double kDefaultTextScale = 1.0;
// Beyond these the layouts stop working; a stored value outside is brought to the nearer bound.
inline constexpr double kMinTextScale = 0.5;
inline constexpr double kMaxTextScale = 3.0;

// The scale stored in |prefs|: a finite positive number, kept within the bounds above; else the
// default.
double textScaleFrom(const engine::PreferenceStore& prefs);

// The process-wide text scale, set once at start-up and applied to all text.
double globalTextScale();
void setGlobalTextScale(double scale);

}  // namespace app
