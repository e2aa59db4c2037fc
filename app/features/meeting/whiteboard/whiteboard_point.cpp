/*
 * Converts one stroke point to and from JSON. fromJson fills gaps with defaults but does not limit
 * coordinates or width; WhiteboardStrokeModel::addRemote clamps those before a peer's point is
 * stored. toPacket writes the members toJson has, in a fixed order.
 */
#include "features/meeting/whiteboard/whiteboard_point.h"

#include "features/meeting/whiteboard/whiteboard_fields.h"
#include "features/meeting/whiteboard/whiteboard_packet_writer.h"
#include "shared/models/json_fields.h"

namespace app {

using namespace whiteboard_fields;

WhiteboardPoint WhiteboardPoint::fromJson(const QJsonObject& json) {
    WhiteboardPoint p;
    p.uid = json_fields::readInt(json, QStringLiteral("uid"));
    p.uname = json_fields::readText(json, QStringLiteral("uname"));
    p.ucolor = readColour(json, QStringLiteral("ucolor"), kBlack);
    p.x = readReal(json, QStringLiteral("x"), 0);
    p.y = readReal(json, QStringLiteral("y"), 0);
    p.sw = readReal(json, QStringLiteral("sw"), kDefaultStrokeWidth);
    p.c = readColour(json, QStringLiteral("c"), kBlack);
    p.t = whiteboardToolFromName(json_fields::readText(json, QStringLiteral("t")));
    // Absent reads as false, which matches the writers: both leave the key out for a point that
    // continues a stroke.
    p.isNew = readFlag(json, QStringLiteral("new"));
    p.ts = json_fields::readInt(json, QStringLiteral("ts"));
    return p;
}

QJsonObject WhiteboardPoint::toJson() const {
    // QJsonValue has no unsigned 32-bit constructor, so colours are widened to qint64. This also
    // keeps them positive: 0xFF000000 is written as 4278190080.
    QJsonObject json{{QStringLiteral("uid"), uid},
                     {QStringLiteral("uname"), uname},
                     {QStringLiteral("ucolor"), qint64(ucolor)},
                     {QStringLiteral("x"), x},
                     {QStringLiteral("y"), y},
                     {QStringLiteral("sw"), sw},
                     {QStringLiteral("c"), qint64(c)},
                     {QStringLiteral("t"), whiteboardToolName(t)},
                     {QStringLiteral("ts"), ts}};
    if (isNew) json.insert(QStringLiteral("new"), true);
    return json;
}

QByteArray WhiteboardPoint::toPacket() const {
    WhiteboardPacketWriter w;
    w.integer("uid", uid)
        .text("uname", uname)
        .integer("ucolor", ucolor)
        .real("x", x)
        .real("y", y)
        .real("sw", sw);
    w.integer("c", c).text("t", whiteboardToolName(t));
    // The optional key sits between t and ts, so the chain of calls is broken here for the
    // condition.
    if (isNew) w.flag("new", true);
    return w.integer("ts", ts).bytes();
}

}  // namespace app
