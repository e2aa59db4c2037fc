/*
 * Turns a status into fixed text; the switch has no default, so compilers can warn about an
 * unhandled enumerator, and a value outside the enum reads as disconnected.
 */
#include "core/network/ws_status.h"

namespace app {

QString toString(WsStatus status) {
    switch (status) {
        case WsStatus::disconnected:
            return QStringLiteral("WsStatus.disconnected");
        case WsStatus::connecting:
            return QStringLiteral("WsStatus.connecting");
        case WsStatus::connected:
            return QStringLiteral("WsStatus.connected");
        case WsStatus::reconnecting:
            return QStringLiteral("WsStatus.reconnecting");
    }
    return QStringLiteral("WsStatus.disconnected");
}

}  // namespace app
