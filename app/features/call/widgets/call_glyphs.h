#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace app {

enum class CallGlyph { hangUp, phone, camera, cameraOff, mic, micOff };

// Draws |glyph| filling |rect| (a square) in |color|.
void paintCallGlyph(QPainter& painter, const QRectF& rect, CallGlyph glyph, const QColor& color);

}  // namespace app
