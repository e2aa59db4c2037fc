#pragma once

#include "engine/router/route.h"
#include "engine/router/transition.h"

#include <QString>

#include <functional>
#include <variant>
#include <vector>

class QWidget;

namespace engine {

class ShellContext;

// One section of a shell with its own page stack.
struct ShellBranch {
    std::vector<Route> routes{};
    QString initialLocation{};  // where the branch starts; defaults to its first route's path
};

// A frame (side bar, bottom bar) around branches that each keep their stack of pages while another
// branch is shown. The builder receives the context and must place context.view() in the widget it
// returns; the router owns the returned widget.
struct ShellRoute {
    std::function<QWidget*(ShellContext&)> builder{};
    std::vector<ShellBranch> branches{};
    Transition transition{};
};

using RouteEntry = std::variant<Route, ShellRoute>;

}  // namespace engine
