/*
 * Draws the row of navigation items and turns clicks and keys into the tapped signal, which
 * carries a branch index rather than a position. setModel replaces the state that painting and the
 * input handlers work from, and itemRect gives both the same geometry. A tap leaves the selection
 * alone: the highlight moves when setModel is called again. The keyboard position is held apart
 * from the selection, so the arrow keys move only the frame.
 */
#include "core/shell/bottom_bar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "core/shell/glyph_painter.h"
#include "core/shell/nav_badge.h"
#include "core/theme/app_theme.h"
#include "shared/widgets/keyboard_tap.h"

namespace app {

BottomBar::BottomBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("bottomBar"));
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void BottomBar::setModel(std::vector<shell::NavEntry> entries, int selectedPosition,
                         int unreadCount) {
    entries_ = std::move(entries);
    selected_ = selectedPosition;
    unread_ = unreadCount;
    // The keyboard's place survives a new model only while the bar has focus and that place still
    // exists. With the frame on position 3, a model of three entries sends it back to the
    // selection.
    if (!hasFocus() || focused_ >= static_cast<int>(entries_.size())) focused_ = selected_;
    update();
}

QRect BottomBar::itemRect(int position) const {
    const int count = static_cast<int>(entries_.size());
    if (count == 0 || position < 0 || position >= count) return {};
    // Both edges use the same rounding, so neighbours meet without a gap and the last item ends at
    // the full width: 100 pixels for three items give 0-33, 33-66 and 66-100.
    const int left = width() * position / count;
    const int right = width() * (position + 1) / count;
    return QRect(left, 0, right - left, height());
}

void BottomBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), AppTheme::color(kBackground));
    painter.fillRect(QRect(0, 0, width(), 1), AppTheme::color(kDivider));
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
        const shell::NavEntry& entry = entries_[i];
        const bool selected = i == selected_;
        const QRect area = itemRect(i);
        const int iconSize = selected ? kSelectedIconSize : kIconSize;
        const QColor color = AppTheme::color(selected ? kSelected : kUnselected);
        // Both icon sizes share one baseline, so the labels stay level.
        const QRectF iconRect(area.center().x() + 1 - iconSize / 2.0,
                              kIconTop + kSelectedIconSize - iconSize, iconSize, iconSize);
        GlyphPainter::paint(painter, iconRect, entry.item.icon, color, selected);
        NavBadge::paint(painter, iconRect, shell::badgeCountFor(entry.branchIndex, unread_));

        painter.setPen(color);
        painter.setFont(AppTheme::font(selected ? kSelectedLabelSize : kLabelSize,
                                       selected ? QFont::DemiBold : QFont::Normal));
        // Labels start at 8 + 26 + 4 = 38 whichever icon size was drawn.
        const QRectF labelRect(area.left(), kIconTop + kSelectedIconSize + kLabelGap, area.width(),
                               height() - kIconTop - kSelectedIconSize - kLabelGap);
        painter.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop, entry.item.label);
        if (i == focused_ && hasFocus()) KeyboardTap::paintFrame(painter, area, kFocusRadius);
    }
}

void BottomBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
        if (itemRect(i).contains(event->position().toPoint())) {
            focused_ = i;
            // A slot may call setModel and replace entries_, so the loop must end here.
            emit tapped(entries_[i].branchIndex);
            return;
        }
    }
}

void BottomBar::keyPressEvent(QKeyEvent* event) {
    const int count = static_cast<int>(entries_.size());
    if (count == 0) return QWidget::keyPressEvent(event);
    // A held key taps once; its repeats reach the default case below and go to the base class.
    if (KeyboardTap::isTapKey(*event) && !event->isAutoRepeat()) {
        // setModel stores the position unchecked, so it is clamped before indexing: -1 taps the
        // first entry.
        emit tapped(entries_[std::clamp(focused_, 0, count - 1)].branchIndex);
        return;
    }
    int to = focused_;
    switch (event->key()) {
        case Qt::Key_Left:
            to = focused_ - 1;
            break;
        case Qt::Key_Right:
            to = focused_ + 1;
            break;
        case Qt::Key_Home:
            to = 0;
            break;
        case Qt::Key_End:
            to = count - 1;
            break;
        default:
            return QWidget::keyPressEvent(event);
    }
    // The ends do not wrap: Left on the first item stays there.
    focused_ = std::clamp(to, 0, count - 1);
    update();
}

void BottomBar::focusInEvent(QFocusEvent* event) {
    // Tab lands on the item shown; a click already chose its own.
    if (event->reason() != Qt::MouseFocusReason) focused_ = selected_;
    QWidget::focusInEvent(event);
}

}  // namespace app
