#pragma once

#include <Qt>

namespace testing_support {

// The keys that tap a focused control, as on Qt's own buttons.
struct TapKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

inline const TapKey kTapKeys[] = {
    {"Return", Qt::Key_Return, Qt::NoModifier},
    {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
    {"Space", Qt::Key_Space, Qt::NoModifier},
};

}  // namespace testing_support
