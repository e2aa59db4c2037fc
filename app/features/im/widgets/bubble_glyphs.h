#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace app {

// The line icons of message rows that the shared glyph set does not have, drawn on a 24 x 24
// grid scaled to the target rectangle, and the small progress spinner.
class BubbleGlyphs {
public:
    enum class Glyph { file, telephone, videoCamera, play, brokenImage, logIn, error };

    BubbleGlyphs() = delete;

    static void paint(QPainter& painter, const QRectF& rect, Glyph glyph, const QColor& color);
    // An open arc turned by |phase| (0 to 1 is one revolution).
    static void paintSpinner(QPainter& painter, const QRectF& rect, const QColor& color,
                             qreal phase);
};

}  // namespace app
