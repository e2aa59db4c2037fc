#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace app {

// The line icons of the conversation list screens that the shared glyph set does not have, drawn
// on a 24 x 24 grid scaled to the target rectangle.
class ConversationListGlyphs {
public:
    enum class Glyph { plus, search, refresh, trash, groupAdd, chatBubbleOutline };

    ConversationListGlyphs() = delete;

    static void paint(QPainter& painter, const QRectF& rect, Glyph glyph, const QColor& color);
    // |glyph| drawn at |size| into a transparent pixmap, for buttons and menus.
    static QPixmap pixmap(Glyph glyph, int size, const QColor& color, qreal devicePixelRatio = 2.0);
};

}  // namespace app
