#pragma once

#include <windows.h>

namespace host {

// Width and height of the corner ellipses of the rounded window shape.
inline constexpr int kCornerEllipse = 8;

// Gives |window| the rounded region from (0, 0) to (w + 1, h + 1) of its window rectangle.
// A window whose width or height is not positive is left as it is.
void SetRoundedRegion(HWND window);

// Removes the window's region (square corners).
void ClearRegion(HWND window);

}  // namespace host
