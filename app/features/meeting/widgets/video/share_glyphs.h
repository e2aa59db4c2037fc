#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace app {

enum class ShareGlyph { presentToAll, screenShare, fullscreen, close, exitMeeting, recording };

// Draws |glyph| filling |rect| (a square) in |color|.
void paintShareGlyph(QPainter& painter, const QRectF& rect, ShareGlyph glyph, const QColor& color);
// |glyph| as an icon of |size| logical pixels.
QIcon shareGlyphIcon(ShareGlyph glyph, const QColor& color, int size);
QPixmap shareGlyphPixmap(ShareGlyph glyph, const QColor& color, int size);

}  // namespace app
