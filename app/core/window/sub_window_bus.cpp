#include "core/window/sub_window_bus.h"

namespace app {

void SubWindowBus::init() {
    initialized_ = true;
}

void SubWindowBus::on(const QString& method, Handler handler) {
    handlers().insert(method, std::move(handler));
}

void SubWindowBus::off(const QString& method) {
    handlers().remove(method);
}

bool SubWindowBus::hasHandler(const QString& method) {
    return handlers().contains(method);
}

QHash<QString, SubWindowBus::Handler>& SubWindowBus::handlers() {
    static QHash<QString, Handler> map;
    return map;
}

}  // namespace app
