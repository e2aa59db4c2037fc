#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace app {

enum class MeetingGlyph {
    mic,
    micOff,
    camera,
    cameraOff,
    hand,
    handFilled,
    logout,
    share,
    whiteboard,
    recordDot,
    signin,
    list,
    hangUp,
    power,
    grid,
    addPerson,
    timer,
    people,
    edit,
    errorOutline,
};

// Draws |glyph| inside |rect| (a square) in |color|.
void paintMeetingGlyph(QPainter& painter, const QRectF& rect, MeetingGlyph glyph,
                       const QColor& color);

}  // namespace app
