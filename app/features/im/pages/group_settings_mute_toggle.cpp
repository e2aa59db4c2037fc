/*
 * A row whose label and tip are child widgets and whose switch is painted by hand. A tap does not
 * move the switch: it emits the wanted value, and the knob moves only when the receiver answers
 * with setValue(). A request that is turned down therefore needs no undoing here.
 */
#include "features/im/pages/group_settings_mute_toggle.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/plain_label.h"

namespace app {

namespace {
constexpr int kPaddingH = 16;
constexpr int kKnobInset = 2;
}  // namespace

GroupSettingsMuteToggle::GroupSettingsMuteToggle(bool value, QWidget* parent)
    : QWidget(parent), value_(value) {
    setObjectName(QStringLiteral("muteAllToggle"));
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    // The right margin, 2 * 16 + 44 = 76, covers the switch with a padding on either side, so the
    // wrapped tip cannot run under it.
    column->setContentsMargins(kPaddingH, 0, kPaddingH * 2 + kSwitchWidth, 0);
    column->setSpacing(2);
    auto* label = new PlainLabel(app::tr(QStringLiteral("im.muteAll")), this);
    label->setStyleSheet(QStringLiteral("font-size:15px;color:%1;")
                             .arg(QColor::fromRgba(AppTheme::kTextPrimary).name()));
    auto* tip = new PlainLabel(app::tr(QStringLiteral("im.muteAllTip")), this);
    tip->setWordWrap(true);
    tip->setStyleSheet(QStringLiteral("font-size:12px;color:%1;")
                           .arg(QColor::fromRgba(AppTheme::kTextTertiary).name()));
    column->addStretch(1);
    column->addWidget(label);
    column->addWidget(tip);
    column->addStretch(1);
}

void GroupSettingsMuteToggle::setValue(bool value) {
    // setValue() emits nothing, so calling it from a toggled() handler cannot loop.
    if (value_ == value) return;
    value_ = value;
    update();
}

void GroupSettingsMuteToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // In a row 320 wide and 64 high the track starts at x = 320 - 16 - 44 = 260 and y = (64 - 24)
    // / 2 = 20.
    const QRectF track(width() - kPaddingH - kSwitchWidth, (height() - kSwitchHeight) / 2.0,
                       kSwitchWidth, kSwitchHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(value_ ? AppTheme::kPrimary : kSwitchOff));
    p.drawRoundedRect(track, kSwitchHeight / 2.0, kSwitchHeight / 2.0);
    // The knob is 24 - 2 * 2 = 20 across. On that same track it sits at 304 - 2 - 20 = 282 when on
    // and at 262 when off.
    const qreal knob = kSwitchHeight - 2 * kKnobInset;
    const qreal x = value_ ? track.right() - kKnobInset - knob : track.left() + kKnobInset;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + kKnobInset, knob, knob));
}

void GroupSettingsMuteToggle::mouseReleaseEvent(QMouseEvent* event) {
    // The release must be inside the row, so dragging off it cancels. Until setValue() is called,
    // repeated taps ask for the same value again.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit toggled(!value_);
}

}  // namespace app
