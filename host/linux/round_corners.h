#pragma once

class QRegion;
class QWidget;

namespace host {

// Width and height of the corner ellipses of the rounded window shape, in pixels.
inline constexpr int kCornerEllipse = 8;

// The rounded shape of a window of |width| x |height|: the rectangle from (0, 0) to
// (width + 1, height + 1) with 8 x 8 corner ellipses. Empty when a side is not positive.
QRegion roundedWindowRegion(int width, int height);

// Gives |window| the rounded shape when |rounded| is true and its size is positive (a window
// without a positive size keeps what it has); removes the shape when |rounded| is false.
void applyRoundedRegion(QWidget* window, bool rounded);

// The windows "roundCornersAll" touches: this process's visible top-level windows that are
// neither minimised nor maximised. Returns how many it shaped or unshaped.
int applyRoundedRegionToTopLevelWindows(bool rounded);

}  // namespace host
