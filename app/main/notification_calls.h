#pragma once

#include <QCoroTask>
#include <QString>
#include <concepts>

namespace engine {
class NavigatorKey;
}

namespace app {

// What start-up and the root view ask of the desktop-notification service. The service grows its
// operations with its own work; each call here uses the operation once the service offers it, and
// until then does the least: no initialisation and no toast, while pausing and resuming set the
// background flag that the operations would set.
namespace notification_calls {

template <class Service>
void setNavigatorKey(Service& service, engine::NavigatorKey* key) {
    if constexpr (requires { service.navigatorKey = key; }) service.navigatorKey = key;
}

template <class Service>
QCoro::Task<void> init(Service& service) {
    if constexpr (requires { { service.init() } -> std::same_as<QCoro::Task<void>>; }) co_await service.init();
}

template <class Service>
QCoro::Task<void> appPaused(Service& service) {
    if constexpr (requires { { service.appPaused() } -> std::same_as<QCoro::Task<void>>; }) {
        co_await service.appPaused();
    } else {
        service.inBackground = true;
    }
}

template <class Service>
QCoro::Task<void> appResumed(Service& service) {
    if constexpr (requires { { service.appResumed() } -> std::same_as<QCoro::Task<void>>; }) {
        co_await service.appResumed();
    } else {
        service.inBackground = false;
    }
}

template <class Service>
QCoro::Task<void> showLocalToast(Service& service, QString text) {
    if constexpr (requires { { service.showLocalToast(text) } -> std::same_as<QCoro::Task<void>>; }) {
        co_await service.showLocalToast(text);
    }
}

}  // namespace notification_calls

}  // namespace app
