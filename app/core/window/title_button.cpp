#include "core/window/title_button.h"

#include <QMouseEvent>
#include <QPainter>

namespace app {

namespace {

// The glyphs fill about two thirds of their icon box, as icon fonts draw them.
constexpr qreal kGlyphFraction = 0.64;
constexpr qreal kStrokeWidth = 1.0;
// The back square of the restore glyph is offset by this fraction of the glyph.
constexpr qreal kRestoreOffsetFraction = 0.22;

// Snaps a length to whole pixels so that thin strokes stay crisp.
qreal whole(qreal v) {
    return std::round(v);
}

}  // namespace

TitleButton::TitleButton(Icon icon, qreal iconSize, QColor hoverColor, QColor hoverIconColor,
                         QWidget* parent)
    : QWidget(parent),
      icon_(icon),
      iconSize_(iconSize),
      hoverColor_(std::move(hoverColor)),
      hoverIconColor_(std::move(hoverIconColor)) {
    setFixedSize(kSize);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
}

void TitleButton::setIcon(Icon icon) {
    if (icon_ == icon) return;
    icon_ = icon;
    update();
}

void TitleButton::setHovering(bool hovering) {
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    update();
}

void TitleButton::enterEvent(QEnterEvent*) {
    setHovering(true);
}

void TitleButton::leaveEvent(QEvent*) {
    setHovering(false);
    tap_.cancel();
}

void TitleButton::mousePressEvent(QMouseEvent* event) {
    tap_.press(*event);
    event->accept();
}

void TitleButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (tap_.release(*event, rect())) emit tapped();
}

// A double click on a button must not reach the title bar (which would maximise the window).
void TitleButton::mouseDoubleClickEvent(QMouseEvent* event) {
    tap_.press(*event);
    event->accept();
}

void TitleButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (hovering_) p.fillRect(rect(), hoverColor_);
    const QColor iconColor = hovering_ ? hoverIconColor_ : QColor::fromRgba(kIconColor);

    const qreal glyph = whole(iconSize_ * kGlyphFraction);
    const QPointF c(width() / 2.0, height() / 2.0);
    // Strokes of one pixel sit on pixel centres.
    const qreal left = whole(c.x() - glyph / 2) + 0.5;
    const qreal top = whole(c.y() - glyph / 2) + 0.5;

    QPen pen(iconColor, kStrokeWidth);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);

    switch (icon_) {
        case Icon::minimize: {
            const qreal y = whole(c.y()) + 0.5;
            p.drawLine(QPointF(left, y), QPointF(left + glyph, y));
            break;
        }
        case Icon::maximize:
            p.drawRect(QRectF(left, top, glyph - 1, glyph - 1));
            break;
        case Icon::restore: {
            const qreal offset = whole(glyph * kRestoreOffsetFraction);
            const qreal side = glyph - offset - 1;
            const QRectF front(left, top + offset, side, side);
            // The back square shows only where the front one does not cover it.
            p.drawLine(QPointF(left + offset, top + offset), QPointF(left + offset, top));
            p.drawLine(QPointF(left + offset, top), QPointF(left + offset + side, top));
            p.drawLine(QPointF(left + offset + side, top),
                       QPointF(left + offset + side, top + side));
            p.drawLine(QPointF(left + offset + side, top + side), QPointF(left + side, top + side));
            p.drawRect(front);
            break;
        }
        case Icon::close: {
            p.setRenderHint(QPainter::Antialiasing);
            const qreal g = glyph;
            const QRectF box(c.x() - g / 2, c.y() - g / 2, g, g);
            p.drawLine(box.topLeft(), box.bottomRight());
            p.drawLine(box.topRight(), box.bottomLeft());
            break;
        }
    }
}

}  // namespace app
