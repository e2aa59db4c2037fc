/*
 * Draws a compact button whose fill, mark and caption all derive from one flag. After construction
 * the flag changes only through setActive, not through a click, so whoever handles the click
 * decides when the state has really changed. sizeHint and paintEvent share the same paddings and
 * text size and must be changed together, or the caption gets cut off.
 */
#include "features/meeting/widgets/camera_sources/camera_owner_toggle.h"

#include <QPainter>
#include <QPainterPath>

#include "core/i18n/i18n.h"

namespace app {

CameraOwnerToggle::CameraOwnerToggle(bool isActive, QWidget* parent)
    : QAbstractButton(parent), active_(isActive) {
    setObjectName(QStringLiteral("cameraOwnerToggle"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void CameraOwnerToggle::setActive(bool isActive) {
    if (active_ == isActive) return;
    active_ = isActive;
    // The two captions can differ in width, so the layout has to ask sizeHint again; update alone
    // would only repaint.
    updateGeometry();
    update();
}

QString CameraOwnerToggle::label() const {
    return app::tr(active_ ? QStringLiteral("camera.stop") : QStringLiteral("camera.enable"));
}

QSize CameraOwnerToggle::sizeHint() const {
    QFont f = font();
    f.setPixelSize(kTextSize);
    const QFontMetrics m(f);
    const int h = qMax(kIconSize, m.height());
    // Width is 6 + 14 + 3 + 6 = 29 pixels plus the caption's own width.
    return {kPaddingH * 2 + kIconSize + kGap + m.horizontalAdvance(label()), kPaddingV * 2 + h};
}

void CameraOwnerToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(active_ ? kActiveFill : kIdleFill));
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    const QRectF icon(kPaddingH, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    p.setBrush(Qt::white);
    if (active_) {
        p.drawRoundedRect(icon.adjusted(3.5, 3.5, -3.5, -3.5), 1, 1);
    } else {
        QPainterPath play;
        play.moveTo(icon.left() + 4, icon.top() + 3);
        play.lineTo(icon.right() - 3, icon.center().y());
        play.lineTo(icon.left() + 4, icon.bottom() - 3);
        play.closeSubpath();
        p.drawPath(play);
    }
    QFont f = font();
    f.setPixelSize(kTextSize);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(icon.right() + kGap, 0, width() - icon.right() - kGap, height()),
               Qt::AlignVCenter | Qt::AlignLeft, label());
}

}  // namespace app
