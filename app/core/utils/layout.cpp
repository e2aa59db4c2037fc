/*
 * Compares a window width with one inclusive threshold: 899 is narrow, 900 is wide.
 */
#include "core/utils/layout.h"

namespace app {

bool isWide(int width) {
    return width >= kWideLayoutMinWidth;
}

}  // namespace app
