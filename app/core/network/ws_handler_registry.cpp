/*
 * Holds shared handler pointers by event name and calls them through callSafely(), which swallows
 * what they throw. Identity is the pointer, not the function: the same lambda passed twice to the
 * wrapping add() is registered twice.
 */
#include "core/network/ws_handler_registry.h"

#include <algorithm>

namespace app {
namespace {

void callSafely(const WsHandlerId& handler, const QJsonObject& data) {
    try {
        (*handler)(data);
    } catch (...) {
        // One handler's failure neither stops the others nor reaches the client.
    }
}

}  // namespace

WsHandlerId WsHandlerRegistry::add(const QString& event, WsHandler handler) {
    auto id = std::make_shared<const WsHandler>(std::move(handler));
    add(event, id);
    return id;
}

void WsHandlerRegistry::add(const QString& event, const WsHandlerId& handler) {
    // Null ids are kept out because callSafely() dereferences each entry unchecked.
    if (!handler) return;
    auto& list = handlers_[event];
    if (std::find(list.begin(), list.end(), handler) == list.end()) list.push_back(handler);
}

void WsHandlerRegistry::remove(const QString& event, const WsHandlerId& handler) {
    const auto it = handlers_.find(event);
    if (it == handlers_.end()) return;
    auto& list = it.value();
    list.erase(std::remove(list.begin(), list.end(), handler), list.end());
    // Empty lists are removed so that unused event names do not pile up.
    if (list.empty()) handlers_.erase(it);
}

int WsHandlerRegistry::count(const QString& event) const {
    const auto it = handlers_.constFind(event);
    return it == handlers_.constEnd() ? 0 : int(it->size());
}

void WsHandlerRegistry::dispatch(const QString& event, const QJsonObject& data) const {
    // The copies share ownership, so a handler that removes itself stays alive until its call
    // returns.
    const std::vector<WsHandlerId> named = handlers_.value(event);
    const std::vector<WsHandlerId> any = handlers_.value(QLatin1String(kAnyEvent));
    for (const auto& handler : named) callSafely(handler, data);
    if (any.empty()) return;
    QJsonObject tagged{{QStringLiteral("event"), event}};
    // insert() replaces: event "a" with data {"event": "b"} arrives as {"event": "b"}.
    for (auto it = data.begin(); it != data.end(); ++it) tagged.insert(it.key(), it.value());
    // Each "*" handler gets its own copy.
    for (const auto& handler : any) callSafely(handler, QJsonObject(tagged));
}

}  // namespace app
