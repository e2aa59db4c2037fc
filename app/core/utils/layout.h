#pragma once

namespace app {

// A window at least this many logical pixels wide uses the wide layouts (side bar, embedded
// meeting); exactly this width counts as wide.
inline constexpr int kWideLayoutMinWidth = 900;

// The one place that decides between the wide and the narrow layouts.
bool isWide(int width);

}  // namespace app
