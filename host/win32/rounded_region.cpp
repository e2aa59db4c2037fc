#include "host/win32/rounded_region.h"

namespace host {

void SetRoundedRegion(HWND window) {
    RECT rect;
    if (!GetWindowRect(window, &rect)) return;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return;
    // The system owns the region once it is set.
    HRGN region = CreateRoundRectRgn(0, 0, width + 1, height + 1, kCornerEllipse, kCornerEllipse);
    if (region && !SetWindowRgn(window, region, FALSE)) DeleteObject(region);
}

void ClearRegion(HWND window) { SetWindowRgn(window, nullptr, FALSE); }

}  // namespace host
