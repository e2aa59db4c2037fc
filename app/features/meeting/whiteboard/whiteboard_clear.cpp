/*
 * Converts the notice of a cleared board to and from JSON: fromJson reads a parsed object, toJson
 * builds a QJsonObject, and toPacket writes the same three members as text in the fixed order uid,
 * uname, ts.
 */
#include "features/meeting/whiteboard/whiteboard_clear.h"

#include "features/meeting/whiteboard/whiteboard_packet_writer.h"
#include "shared/models/json_fields.h"

namespace app {

WhiteboardClear WhiteboardClear::fromJson(const QJsonObject& json) {
    WhiteboardClear c;
    c.uid = json_fields::readInt(json, QStringLiteral("uid"));
    c.uname = json_fields::readText(json, QStringLiteral("uname"));
    c.ts = json_fields::readInt(json, QStringLiteral("ts"));
    return c;
}

QJsonObject WhiteboardClear::toJson() const {
    return {
        {QStringLiteral("uid"), uid}, {QStringLiteral("uname"), uname}, {QStringLiteral("ts"), ts}};
}

QByteArray WhiteboardClear::toPacket() const {
    return WhiteboardPacketWriter()
        .integer("uid", uid)
        .text("uname", uname)
        .integer("ts", ts)
        .bytes();
}

}  // namespace app
