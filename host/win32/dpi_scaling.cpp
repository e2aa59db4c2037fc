/*
 * Scales a logical rectangle to a DPI: at 144 the factor is 1.5, so 101 becomes 151.
 */
#include "host/win32/dpi_scaling.h"

namespace host {

ScaledBounds ScaleToDpi(POINT origin, SIZE size, UINT dpi) {
    const double scale = dpi / kBaseDpi;
    return {static_cast<int>(origin.x * scale), static_cast<int>(origin.y * scale), static_cast<int>(size.cx * scale),
            static_cast<int>(size.cy * scale)};
}

}  // namespace host
