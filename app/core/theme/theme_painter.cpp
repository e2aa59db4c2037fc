/*
 * Builds rounded paths and paints fills, outlines, fields and single-line text with a painter
 * supplied by the caller. The class holds no state, and each painting helper saves and restores
 * the painter, so pens, brushes, fonts and hints do not leak into the caller's drawing.
 * paintField() is the fill and stroke helpers in sequence.
 */
#include "core/theme/theme_painter.h"

#include <QFontMetricsF>
#include <QPainter>

namespace app {

QPainterPath ThemePainter::roundedPath(const QRectF& rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Walks clockwise from the top left. Qt measures arc angles counter-clockwise from three o'clock,
// so every -90 sweep turns clockwise: the first arc runs from 180 (nine o'clock) to 90 (twelve).
QPainterPath ThemePainter::roundedPath(const QRectF& rect, qreal radius, Corners corners) {
    // Limits the radius to half the shorter side so that neighbouring arcs cannot overlap: a 100
    // by 20 rectangle with radius 16 uses 10.
    const qreal r = qMin(radius, qMin(rect.width(), rect.height()) / 2);
    const qreal d = 2 * r;
    QPainterPath path;
    if (corners & TopLeft) {
        path.moveTo(rect.left(), rect.top() + r);
        path.arcTo(QRectF(rect.left(), rect.top(), d, d), 180, -90);
    } else {
        path.moveTo(rect.topLeft());
    }
    if (corners & TopRight) {
        path.lineTo(rect.right() - r, rect.top());
        path.arcTo(QRectF(rect.right() - d, rect.top(), d, d), 90, -90);
    } else {
        path.lineTo(rect.topRight());
    }
    if (corners & BottomRight) {
        path.lineTo(rect.right(), rect.bottom() - r);
        path.arcTo(QRectF(rect.right() - d, rect.bottom() - d, d, d), 0, -90);
    } else {
        path.lineTo(rect.bottomRight());
    }
    if (corners & BottomLeft) {
        path.lineTo(rect.left() + r, rect.bottom());
        path.arcTo(QRectF(rect.left(), rect.bottom() - d, d, d), 270, -90);
    } else {
        path.lineTo(rect.bottomLeft());
    }
    path.closeSubpath();
    return path;
}

void ThemePainter::fillRoundedRect(QPainter& painter, const QRectF& rect, qreal radius,
                                   const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

void ThemePainter::strokeRoundedRect(QPainter& painter, const QRectF& rect, qreal radius,
                                     const QColor& color, qreal width) {
    // A pen is centred on its path, so the path moves in by half the width. For width 1.5 and
    // radius 8 the inset is 0.75 and the path radius 7.25, which puts the outer edge back at
    // radius 8.
    const qreal half = width / 2;
    const QRectF inner = rect.adjusted(half, half, -half, -half);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, width));
    painter.drawRoundedRect(inner, qMax<qreal>(0, radius - half), qMax<qreal>(0, radius - half));
    painter.restore();
}

void ThemePainter::paintField(QPainter& painter, const QRectF& rect, qreal radius,
                              const QColor& fill, const std::optional<QColor>& outline,
                              qreal outlineWidth) {
    // The fill goes first, as it covers the whole rectangle and would hide the outline.
    fillRoundedRect(painter, rect, radius, fill);
    if (outline) strokeRoundedRect(painter, rect, radius, *outline, outlineWidth);
}

void ThemePainter::drawElidedText(QPainter& painter, const QRectF& rect, const QString& text,
                                  const QFont& font, const QColor& color, Qt::Alignment alignment) {
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, rect.width());
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, int(alignment) | Qt::TextSingleLine, shown);
    painter.restore();
}

}  // namespace app
