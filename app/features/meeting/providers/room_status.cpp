/*
 * Turns a room stage into fixed text. The switch has no default, so compilers can warn when a new
 * stage lacks its case.
 */
#include "features/meeting/providers/room_status.h"

namespace app {

QString roomStatusText(RoomStatus status) {
    switch (status) {
        case RoomStatus::idle:
            return QStringLiteral("RoomStatus.idle");
        case RoomStatus::connecting:
            return QStringLiteral("RoomStatus.connecting");
        case RoomStatus::connected:
            return QStringLiteral("RoomStatus.connected");
        case RoomStatus::error:
            return QStringLiteral("RoomStatus.error");
        case RoomStatus::ended:
            return QStringLiteral("RoomStatus.ended");
    }
    // Reached just for a value outside the enumerators; the result is a null string.
    return {};
}

}  // namespace app
