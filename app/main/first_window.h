#pragma once

#include <QPoint>
#include <QSize>
#include <optional>

#include "core/window/window_geometry.h"

namespace engine {
class WindowControl;
}

namespace app {

// The title of every shape of the main window.
inline constexpr auto kMainWindowTitle = "Tavrin";

// How the main window first appears: the main window at its remembered bounds when a session is
// stored, else the small sign-in window. Centred exactly when it has no position.
struct FirstWindowPlan {
    enum class Kind { main, signIn };

    Kind kind = Kind::signIn;
    QSize size;
    QSize minimumSize;
    std::optional<QPoint> position;

    bool centred() const { return !position.has_value(); }
    friend bool operator==(const FirstWindowPlan&, const FirstWindowPlan&) = default;
};

FirstWindowPlan planFirstWindow(bool signedIn, const MainWindowGeometry& saved);

// Shapes, titles, shows and focuses |window| by |plan|. A position off every display is brought
// back on screen.
void showFirstWindow(engine::WindowControl* window, const FirstWindowPlan& plan);

}  // namespace app
