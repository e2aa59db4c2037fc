#pragma once

#include <windows.h>

namespace host {

// The DPI that counts as a scale of 1.
inline constexpr double kBaseDpi = 96.0;

// A window rectangle in physical pixels: origin and size in logical pixels times dpi / 96,
// each product truncated toward zero.
struct ScaledBounds {
    int x;
    int y;
    int width;
    int height;
    friend bool operator==(const ScaledBounds&, const ScaledBounds&) = default;
};

ScaledBounds ScaleToDpi(POINT origin, SIZE size, UINT dpi);

}  // namespace host
