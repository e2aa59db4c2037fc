#pragma once

#include <QColor>
#include <QFlags>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <optional>

class QPainter;

namespace app {

// Small painting helpers for the client's custom-painted views, so that they draw shapes and text
// the way the theme does.
class ThemePainter {
public:
    enum Corner {
        TopLeft = 0x1,
        TopRight = 0x2,
        BottomLeft = 0x4,
        BottomRight = 0x8,
        AllCorners = 0xF
    };
    Q_DECLARE_FLAGS(Corners, Corner)

    ThemePainter() = delete;

    static QPainterPath roundedPath(const QRectF& rect, qreal radius);
    // A rounded rectangle with only the chosen corners rounded (the others square).
    static QPainterPath roundedPath(const QRectF& rect, qreal radius, Corners corners);

    static void fillRoundedRect(QPainter& painter, const QRectF& rect, qreal radius,
                                const QColor& color);
    // An outline of |width| drawn inside |rect|, so that it never spills over the rectangle.
    static void strokeRoundedRect(QPainter& painter, const QRectF& rect, qreal radius,
                                  const QColor& color, qreal width);
    // A text field's look: the fill and, when given, its outline.
    static void paintField(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
                           const std::optional<QColor>& outline, qreal outlineWidth);

    // One line of |text| in |rect|, elided at the end when it does not fit.
    static void drawElidedText(QPainter& painter, const QRectF& rect, const QString& text,
                               const QFont& font, const QColor& color,
                               Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
};

}  // namespace app

Q_DECLARE_OPERATORS_FOR_FLAGS(app::ThemePainter::Corners)
