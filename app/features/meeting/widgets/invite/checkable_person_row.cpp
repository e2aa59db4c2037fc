/*
 * Draws one pickable person and reports taps and keys through toggle_, without deciding what is
 * selected. The owner's callback changes its own selection and then calls setChecked() to bring
 * the box in line. Mouse, box and keyboard all end in that one callback.
 */
#include "features/meeting/widgets/invite/checkable_person_row.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "features/meeting/widgets/invite/picker_style.h"
#include "shared/widgets/elided_label.h"
#include "shared/widgets/keyboard_tap.h"

namespace app {

CheckablePersonRow::CheckablePersonRow(bool checked, bool disabled, QWidget* avatar,
                                       const QString& name, const QString& subtitle,
                                       std::function<void()> toggle, QWidget* parent)
    : QWidget(parent), toggle_(std::move(toggle)), disabled_(disabled) {
    if (!disabled) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    setAccessibleName(name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(10);
    box_ = new QCheckBox(this);
    box_->setChecked(checked && !disabled);
    box_->setEnabled(!disabled);
    // The row itself takes the focus, so that row and box do not make two Tab stops.
    box_->setFocusPolicy(Qt::NoFocus);
    // clicked comes from the user and not from setChecked(), so an owner that sets the box inside
    // toggle_ does not start a loop.
    connect(box_, &QCheckBox::clicked, this, [this] { toggle_(); });
    row->addWidget(box_);
    avatar->setParent(this);
    row->addWidget(avatar);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(new ElidedLabel(
        name, pickerFont(kNameSize),
        QColor::fromRgba(disabled ? AppTheme::kTextTertiary : AppTheme::kTextPrimary),
        Qt::AlignLeft | Qt::AlignVCenter, this));
    if (!subtitle.isEmpty())
        text->addWidget(new ElidedLabel(subtitle, pickerFont(kSubtitleSize),
                                        QColor::fromRgba(AppTheme::kTextTertiary),
                                        Qt::AlignLeft | Qt::AlignVCenter, this));
    row->addLayout(text, 1);
}

// Measures a real row, so the result follows the layout and fonts above. The probe becomes the
// parent of the heap-made avatar and deletes it on return. An empty subtitle would leave the grey
// line out, hence the "X".
int CheckablePersonRow::heightFor(int avatarSize, bool withSubtitle) {
    auto* avatar = new QWidget;
    avatar->setFixedSize(avatarSize, avatarSize);
    CheckablePersonRow probe(
        false, false, avatar, QStringLiteral("X"), withSubtitle ? QStringLiteral("X") : QString(),
        [] {}, nullptr);
    // Applies style and fonts first; a widget that was never shown may not have them yet, and the
    // size hint depends on them.
    probe.ensurePolished();
    return probe.sizeHint().height();
}

void CheckablePersonRow::setChecked(bool checked) { box_->setChecked(checked && !disabled_); }

bool CheckablePersonRow::isChecked() const { return box_->isChecked(); }

void CheckablePersonRow::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

// The base handler is not called, as it would ignore the event and so pass it on to the parent.
void CheckablePersonRow::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (!disabled_) toggle_();
}

}  // namespace app

namespace app {

void CheckablePersonRow::keyPressEvent(QKeyEvent* event) {
    if (!disabled_ && KeyboardTap::isTapKey(*event)) {
        // A held key toggles once; its repeats are swallowed here and do not reach the parent.
        // Keys on a disabled row take the default path below.
        if (!event->isAutoRepeat()) toggle_();
        return;
    }
    QWidget::keyPressEvent(event);
}

// QWidget repaints itself when the focus comes or goes, so the frame needs no update() of its own.
void CheckablePersonRow::paintEvent(QPaintEvent*) {
    if (!hasFocus()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    KeyboardTap::paintFrame(p, rect(), kFocusRadius);
}

}  // namespace app
