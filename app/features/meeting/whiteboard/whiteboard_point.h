#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "features/meeting/whiteboard/whiteboard_tool.h"

namespace app {

// "wb-draw": one point of a stroke, in fractions of the author's canvas.
struct WhiteboardPoint {
    static constexpr auto kTopic = "wb-draw";
    static constexpr quint32 kBlack = 0xFF000000;
    static constexpr quint32 kEraserColour = 0xFFFFFFFF;
    static constexpr double kDefaultStrokeWidth = 3;

    qint64 uid = 0;
    QString uname;
    quint32 ucolor = kBlack;  // the author's colour, ARGB
    double x = 0;
    double y = 0;
    double sw = kDefaultStrokeWidth;  // logical px
    quint32 c = kBlack;               // the stroke's colour, ARGB
    WhiteboardTool t = WhiteboardTool::pen;
    bool isNew = false;  // the first point of a stroke ("new", written only when true)
    qint64 ts = 0;       // ms since the epoch

    // Throws JsonFormatError for a member of the wrong kind.
    static WhiteboardPoint fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    QByteArray toPacket() const;
};

}  // namespace app
