/*
 * Paints a checkable button as a track and a knob straight from isChecked(), so the base class
 * keeps the state and handles the clicks.
 */
#include "features/profile/widgets/settings_switch.h"

#include <QPainter>

#include "core/theme/app_theme.h"

namespace app {

namespace {
constexpr QRgb kTrackOff = 0xFFDCDFE6;
}

SettingsSwitch::SettingsSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
}

void SettingsSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect());
    const qreal radius = track.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppTheme::color(isChecked() ? AppTheme::kPrimary : kTrackOff));
    painter.drawRoundedRect(track, radius, radius);
    // At 44 x 24 the knob is 24 - 2 * 3 = 18 across; its left edge is at 3 when off and at 44 - 3
    // - 18 = 23 when on.
    const qreal knob = track.height() - 2 * kKnobInset;
    const qreal x = isChecked() ? track.width() - kKnobInset - knob : kKnobInset;
    painter.setBrush(AppTheme::color(AppTheme::kSurface));
    painter.drawEllipse(QRectF(x, kKnobInset, knob, knob));
}

}  // namespace app
