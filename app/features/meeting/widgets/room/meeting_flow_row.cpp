/*
 * Wraps child widgets onto lines without using a QLayout. A single routine both measures and
 * places, so the height reported to the parent's layout and the real positions follow the same
 * rules.
 */
#include "features/meeting/widgets/room/meeting_flow_row.h"

#include <QChildEvent>
#include <QEvent>

namespace app {

MeetingFlowRow::MeetingFlowRow(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask for the height that belongs to a given
    // width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int MeetingFlowRow::arrange(int width, bool apply) const {
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    for (QObject* object : children()) {
        auto* child = qobject_cast<QWidget*>(object);
        // Tests isHidden rather than visibility, so children still count before the row itself is
        // shown.
        if (!child || child->isHidden()) continue;
        const QSize size = child->sizeHint();
        // At width 200 with children 90 wide, the second spans 96 to 186 and fits, while the third
        // would start at 192 and wraps. The x > 0 test keeps an oversized child from leaving an
        // empty line before it.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += lineHeight + kSpacing;
            lineHeight = 0;
        }
        if (apply) child->setGeometry(x, y, size.width(), size.height());
        x += size.width() + kSpacing;
        lineHeight = qMax(lineHeight, size.height());
    }
    return y + lineHeight;
}

int MeetingFlowRow::heightForWidth(int width) const {
    return arrange(width, false);
}

QSize MeetingFlowRow::sizeHint() const {
    return {width() > 0 ? width() : 300, heightForWidth(width() > 0 ? width() : 300)};
}

QSize MeetingFlowRow::minimumSizeHint() const {
    return {0, heightForWidth(width() > 0 ? width() : 300)};
}

void MeetingFlowRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(width(), true);
}

bool MeetingFlowRow::event(QEvent* event) {
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::LayoutRequest) {
        // A new or changed child can alter the height, so the parent is told before the children
        // are placed again.
        updateGeometry();
        arrange(width(), true);
    }
    return QWidget::event(event);
}

}  // namespace app
