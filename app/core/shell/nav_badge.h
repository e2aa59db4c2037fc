#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace app {

// The unread badge of a navigation icon: a small red pill over the icon's top-right corner.
class NavBadge {
public:
    static constexpr QRgb kColor = 0xFFF56C6C;
    static constexpr qreal kRaise = 6;        // above the icon's top edge
    static constexpr qreal kShiftRight = 10;  // beyond the icon's right edge
    static constexpr qreal kHeight = 16;
    static constexpr qreal kPaddingH = 4;
    static constexpr qreal kTextSize = 10;

    NavBadge() = delete;

    // Where the badge showing |text| lies for an icon at |iconRect|.
    static QRectF rectFor(const QRectF& iconRect, const QString& text);
    // Nothing for a count below 1.
    static void paint(QPainter& painter, const QRectF& iconRect, int count);
};

}  // namespace app
