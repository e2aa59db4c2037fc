#pragma once

#include <QRect>

class QMouseEvent;

namespace app {

// A press of the left button followed by its release inside the widget: what the custom-drawn
// tiles and buttons count as a tap. A release outside, or one the widget never saw pressed, is
// not one.
class TapGesture {
public:
    void press(const QMouseEvent& event);
    // Ends the gesture; true when it was a tap inside |area|.
    bool release(const QMouseEvent& event, const QRect& area);
    void cancel() { pressed_ = false; }
    bool isPressed() const { return pressed_; }

private:
    bool pressed_ = false;
};

}  // namespace app
