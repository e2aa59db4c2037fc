#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace app {

// The client's small line icons, drawn on a 24 x 24 grid scaled to the target rectangle. Each has
// an outline form and a filled form (the active icon of a navigation entry).
class GlyphPainter {
public:
    enum class Glyph { chat, people, videoCamera, person, gear, eye, eyeOff, error };

    GlyphPainter() = delete;

    static void paint(QPainter& painter, const QRectF& rect, Glyph glyph, const QColor& color,
                      bool filled = false);
};

}  // namespace app
