#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace app {

// A handler of WebSocket events; it gets the event's data.
using WsHandler = std::function<void(const QJsonObject& data)>;
// A registered handler. Handlers are told apart by identity: add(event, function) wraps the
// function and returns its id; remove(event, id) removes exactly that registration; adding the same
// id again under the same event keeps one registration.
using WsHandlerId = std::shared_ptr<const WsHandler>;

// The event handlers of the WebSocket client, by event name, each list in registration order.
class WsHandlerRegistry {
public:
    static constexpr auto kAnyEvent = "*";

    WsHandlerId add(const QString& event, WsHandler handler);
    void add(const QString& event, const WsHandlerId& handler);
    void remove(const QString& event, const WsHandlerId& handler);
    int count(const QString& event) const;

    // Calls the handlers of |event| with |data|, then the "*" handlers with {"event": event}
    // followed by every entry of |data| (a "event" entry in data wins). Both lists are copied
    // before the first call, so handlers added or removed meanwhile take effect from the next
    // event. A handler that throws is skipped.
    void dispatch(const QString& event, const QJsonObject& data) const;

private:
    QHash<QString, std::vector<WsHandlerId>> handlers_;
};

}  // namespace app
