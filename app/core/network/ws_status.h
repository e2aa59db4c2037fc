#pragma once

#include <QString>

namespace app {

// The state of the application WebSocket; features send only while it is connected.
enum class WsStatus { disconnected, connecting, connected, reconnecting };

// "WsStatus." followed by the value's name.
QString toString(WsStatus status);

}  // namespace app
