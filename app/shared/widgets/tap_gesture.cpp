/*
 * Pairs a press with the release that follows, through one flag.
 */
#include "shared/widgets/tap_gesture.h"

#include <QMouseEvent>

namespace app {

void TapGesture::press(const QMouseEvent& event) {
    if (event.button() == Qt::LeftButton) pressed_ = true;
}

bool TapGesture::release(const QMouseEvent& event, const QRect& area) {
    if (event.button() != Qt::LeftButton) return false;
    const bool tap = pressed_ && area.contains(event.position().toPoint());
    // Cleared even after a release outside, so one press never yields two taps.
    pressed_ = false;
    return tap;
}

}  // namespace app
