/*
 * Converts the notice that the board was opened or closed to and from JSON. fromJson reads a
 * parsed object, while toJson and toPacket write the same four members, the latter as text in the
 * order uid, uname, open, ts.
 */
#include "features/meeting/whiteboard/whiteboard_state.h"

#include "features/meeting/whiteboard/whiteboard_fields.h"
#include "features/meeting/whiteboard/whiteboard_packet_writer.h"
#include "shared/models/json_fields.h"

namespace app {

WhiteboardState WhiteboardState::fromJson(const QJsonObject& json) {
    WhiteboardState s;
    s.uid = json_fields::readInt(json, QStringLiteral("uid"));
    s.uname = json_fields::readText(json, QStringLiteral("uname"));
    // A missing or non-boolean value reads as closed and does not throw.
    s.open = whiteboard_fields::readFlag(json, QStringLiteral("open"));
    s.ts = json_fields::readInt(json, QStringLiteral("ts"));
    return s;
}

QJsonObject WhiteboardState::toJson() const {
    return {{QStringLiteral("uid"), uid},
            {QStringLiteral("uname"), uname},
            {QStringLiteral("open"), open},
            {QStringLiteral("ts"), ts}};
}

QByteArray WhiteboardState::toPacket() const {
    return WhiteboardPacketWriter()
        .integer("uid", uid)
        .text("uname", uname)
        .flag("open", open)
        .integer("ts", ts)
        .bytes();
}

}  // namespace app
