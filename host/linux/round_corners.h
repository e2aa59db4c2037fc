#pragma once

class QWidget;

namespace host {

// Corner ellipses of the rounded window shape, in pixels.
inline constexpr int kCornerEllipse = 8;

// Gives |window| the rounded shape (a rounded rectangle from (0,0) to (w+1,h+1) with 8x8 corner
// ellipses) when |rounded| is true and its size is positive; removes the shape otherwise.
void applyRoundedRegion(QWidget* window, bool rounded);

}  // namespace host
