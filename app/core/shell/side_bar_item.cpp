/*
 * Draws one tile by hand and turns clicks and keys into the tapped signal. The setters store a
 * value and ask for a repaint only when it differs, so a full model can be pushed through them
 * cheaply. The tooltip runs on a timer that starts when the pointer enters and stops when it
 * leaves, in place of Qt's own tooltip event.
 */
#include "core/shell/side_bar_item.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "core/shell/nav_badge.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/keyboard_tap.h"

namespace app {

namespace {
// From the top of the 52 px tile, the 22 px icon covers 7 to 29 and the label 32 to 48.
constexpr int kIconTop = 7;
constexpr int kLabelTop = 32;
constexpr int kLabelHeight = 16;
constexpr qreal kMinLabelSize = 8;
constexpr qreal kShrinkStep = 0.5;
}  // namespace

SideBarItem::SideBarItem(GlyphPainter::Glyph glyph, QString label, QWidget* parent)
    : QWidget(parent), glyph_(glyph), label_(std::move(label)) {
    setFixedSize(kTileSize, kTileSize);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label_);
    // One tooltip per visit: the timer fires once and starts again only when the pointer enters
    // anew.
    tooltipTimer_.setSingleShot(true);
    tooltipTimer_.setInterval(kTooltipDelayMs);
    connect(&tooltipTimer_, &QTimer::timeout, this, [this] {
        if (hovered_)
            QToolTip::showText(mapToGlobal(QPoint(width(), height() / 2)), tooltipText(), this);
    });
}

void SideBarItem::setLabel(const QString& label) {
    if (label_ == label) return;
    label_ = label;
    // Screen readers get the accessible name, which has to follow the label when the language
    // changes.
    setAccessibleName(label_);
    update();
}

void SideBarItem::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void SideBarItem::setBadgeCount(int count) {
    if (badgeCount_ == count) return;
    badgeCount_ = count;
    update();
}

void SideBarItem::setTooltipText(const QString& text) {
    // No repaint is needed as the tooltip is not part of the tile. An empty text brings the label
    // back as tooltip.
    tooltip_ = text;
}

QFont SideBarItem::labelFont(const QString& label, bool bold, int maxWidth) {
    qreal size = kLabelSize;
    QFont font = AppTheme::font(size, bold ? QFont::DemiBold : QFont::Normal);
    // Goes from 12 down to 8 in steps of 0.5, so at most eight rounds. A label still too wide at 8
    // keeps that size, so the loop ends for any text.
    while (size > kMinLabelSize && QFontMetricsF(font).horizontalAdvance(label) > maxWidth) {
        size -= kShrinkStep;
        // Scales the size again, since the base size changes with each step.
        font.setPixelSize(AppTheme::scaledPixelSize(size));
    }
    return font;
}

void SideBarItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Selection wins over hover: a selected tile keeps its highlight under the pointer.
    if (selected_ || hovered_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppTheme::color(selected_ ? kHighlight : kHoverFill));
        painter.drawRoundedRect(rect(), kRadius, kRadius);
    }
    const QColor color = AppTheme::color(selected_ ? kSelectedColor : kIdleColor);
    // Centred across the tile: (52 - 22) / 2 = 15 px on each side.
    const QRectF iconRect((width() - kIconSize) / 2.0, kIconTop, kIconSize, kIconSize);
    GlyphPainter::paint(painter, iconRect, glyph_, color, selected_);
    NavBadge::paint(painter, iconRect, badgeCount_);

    painter.setPen(color);
    // The width is measured in the weight that is drawn, because the bolder selected label may
    // need a smaller size.
    painter.setFont(labelFont(label_, selected_));
    painter.drawText(QRectF(0, kLabelTop, width(), kLabelHeight), Qt::AlignCenter, label_);
    if (hasFocus())
        KeyboardTap::paintFrame(painter, rect(), kRadius,
                                QColor::fromRgba(KeyboardTap::kLightFrameColor));
}

void SideBarItem::mouseReleaseEvent(QMouseEvent* event) {
    // Moving off the tile before letting go cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit tapped();
    }
}

void SideBarItem::keyPressEvent(QKeyEvent* event) {
    // Repeats of a held key are left out, so one press emits one tap.
    if (KeyboardTap::isTapKey(*event) && !event->isAutoRepeat()) {
        emit tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SideBarItem::enterEvent(QEnterEvent*) {
    hovered_ = true;
    tooltipTimer_.start();
    update();
}

void SideBarItem::leaveEvent(QEvent*) {
    hovered_ = false;
    // Covers a tooltip still waiting, and the next call one already shown.
    tooltipTimer_.stop();
    QToolTip::hideText();
    update();
}

bool SideBarItem::event(QEvent* event) {
    // The tooltip follows its own, shorter delay.
    if (event->type() == QEvent::ToolTip) return true;
    return QWidget::event(event);
}

}  // namespace app
