#pragma once

#include "engine/router/route_state.h"
#include "engine/router/transition.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace engine {

// Returns another location to go to instead, or nothing to stay.
using RouteRedirect = std::function<std::optional<QString>(const RouteState&)>;
// Builds the page for a route; the router takes ownership of the widget.
using PageBuilder = std::function<QWidget*(const RouteState&)>;

// A path pattern of static and ":param" segments. Child routes extend the parent's path (their
// paths are relative) and stack their pages above the parent's page: "/im" with child "chat/:id"
// shows the chat page over the conversation list. Among routes that fit a location, the first
// declared wins.
struct Route {
    QString path{};
    PageBuilder builder{};  // may be empty for a route that only redirects or groups children
    Transition transition{};
    RouteRedirect redirect{};  // evaluated whenever this route is part of a navigation's match
    std::vector<Route> routes{};
};

}  // namespace engine
