#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace app {

// The meetings tab's line icons, drawn on a 24 x 24 grid scaled to the target.
class MeetingTabGlyph {
public:
    enum class Kind {
        flash,
        videoCamera,
        event,
        plus,
        lock,
        dot,
        clock,
        people,
        monitor,
        personAdd,
        videoCollection,
        refresh,
        qrCode,
        signIn,
        close,
        error,
    };

    MeetingTabGlyph() = delete;

    static void paint(QPainter& painter, const QRectF& rect, Kind kind, const QColor& color);
    static QIcon icon(Kind kind, int size, const QColor& color);
};

}  // namespace app
