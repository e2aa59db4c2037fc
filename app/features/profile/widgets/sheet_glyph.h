#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace app {

// The line icons of the profile sheet, drawn on a 24 x 24 grid scaled to the target rectangle.
enum class SheetGlyph {
    person,
    videoCollection,
    devices,
    bell,
    shield,
    lock,
    globe,
    gear,
    deleteSweep,
    info,
    systemUpdate,
    tune,
    chevronRight,
    chevronLeft,
    close,
    check,
};

void paintSheetGlyph(QPainter& painter, const QRectF& rect, SheetGlyph glyph, const QColor& color);

}  // namespace app
