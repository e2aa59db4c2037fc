#pragma once

#include "engine/router/route.h"
#include "engine/router/shell_route.h"

#include <QString>

#include <functional>
#include <vector>

class QWidget;

namespace engine {

class NavigatorKey;

struct RouterConfig {
    std::vector<RouteEntry> routes{};
    QString initialLocation = QStringLiteral("/");
    // Evaluated for every navigation and on Router::refresh(); applied again to its own result
    // until it returns nothing or the same location.
    RouteRedirect redirect{};
    NavigatorKey* navigatorKey = nullptr;
    // Replaces the built-in error page; gets the failed location and a reason.
    std::function<QWidget*(const RouteState& state, const QString& reason)> errorBuilder{};
};

}  // namespace engine
