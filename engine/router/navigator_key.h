#pragma once

#include <QPointer>

class QWidget;

namespace engine {

class Router;

// Lets services reach the navigator without a widget at hand. The application declares one
// (engine::NavigatorKey rootNavigatorKey;) and hands it to its Router.
class NavigatorKey {
public:
    NavigatorKey() = default;
    NavigatorKey(const NavigatorKey&) = delete;
    NavigatorKey& operator=(const NavigatorKey&) = delete;

    // Null until a router binds to this key, and again after it is destroyed.
    Router* router() const;
    // The page on top now (see Router::currentPage()), or null.
    QWidget* currentPage() const;

private:
    friend class Router;
    QPointer<Router> router_;
};

}  // namespace engine
