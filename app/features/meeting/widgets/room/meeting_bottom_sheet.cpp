/*
 * Covers the whole window with a dark barrier and a white sheet along the bottom. One number,
 * share_, sets the sheet's height: a drag changes it, place() lays the content out again, and
 * sheetRect() gives painting and hit tests the same rectangle. The drag, the tap outside and
 * Escape all end in close(), which announces the end once and then lets the object delete itself.
 */
#include "features/meeting/widgets/room/meeting_bottom_sheet.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <utility>

#include "core/window/modal_host.h"

namespace app {

namespace {
constexpr int kGripWidth = 36;
constexpr int kGripHeight = 4;
}  // namespace

MeetingBottomSheet::MeetingBottomSheet(QWidget* context, QWidget* content)
    : QWidget(context->window()), content_(content) {
    setObjectName(QStringLiteral("meetingBottomSheet"));
    setProperty(kWindowSheetProperty, true);
    setFocusPolicy(Qt::StrongFocus);
    content_->setParent(this);
    // No layout sizes this widget, so it watches the window for resizes to keep covering it.
    parentWidget()->installEventFilter(this);
    place();
    show();
    raise();
    content_->show();
    // The content's first control takes the keyboard when it has one; Escape reaches the sheet.
    if (content_->focusProxy())
        content_->setFocus(Qt::PopupFocusReason);
    else
        setFocus(Qt::PopupFocusReason);
}

QRect MeetingBottomSheet::sheetRect() const {
    // In a window 800 px high the initial share gives 800 * 0.55 = 440, so the sheet starts at y =
    // 360.
    const int height = int(this->height() * share_);
    return QRect(0, this->height() - height, width(), height);
}

void MeetingBottomSheet::place() {
    setGeometry(parentWidget()->rect());
    const QRect sheet = sheetRect();
    // The content starts below the handle strip, so presses there reach the sheet and can begin a
    // drag.
    content_->setGeometry(sheet.adjusted(0, kHandleHeight, 0, 0));
    update();
}

void MeetingBottomSheet::close() {
    // A second call, for instance from a handler of closed(), must not signal again. Deletion
    // waits for the event loop, because close() runs inside this object's own mouse and key
    // handlers.
    if (closing_) return;
    closing_ = true;
    hide();
    emit closed();
    deleteLater();
}

void MeetingBottomSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor::fromRgba(kBarrier));
    const QRect sheet = sheetRect();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Rounded at the top only: the bottom runs off the window's edge.
    p.drawRoundedRect(sheet.adjusted(0, 0, 0, 16), 16, 16);
    p.setBrush(QColor(0xCC, 0xCC, 0xCC));
    p.drawRoundedRect(QRectF(sheet.center().x() - kGripWidth / 2.0, sheet.top() + 8, kGripWidth,
                             kGripHeight),
                      2, 2);
}

void MeetingBottomSheet::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const QRect sheet = sheetRect();
    dragging_ = at.y() >= sheet.top() && at.y() < sheet.top() + kHandleHeight;
    pressedOutside_ = at.y() < sheet.top();
}

void MeetingBottomSheet::mouseMoveEvent(QMouseEvent* event) {
    // The height is a divisor below. With 800 px, a pointer at y = 200 gives a share of 0.75; at y
    // = 700 it gives 0.125, under kMinShare, which closes the sheet only on release.
    if (!dragging_ || height() <= 0) return;
    // Below the least share only on the way to closing; never above the greatest.
    share_ = std::clamp(1.0 - event->position().y() / height(), 0.0, kMaxShare);
    place();
}

void MeetingBottomSheet::mouseReleaseEvent(QMouseEvent* event) {
    // The flag is cleared before either way out, so no later move goes on resizing.
    const bool wasDragging = std::exchange(dragging_, false);
    if (wasDragging) {
        if (share_ < kMinShare) {
            close();
            return;
        }
        place();
        return;
    }
    // Press and release must both lie above the sheet; a press that began on it and slid off does
    // not close it.
    if (pressedOutside_ && event->position().y() < sheetRect().top()) close();
    pressedOutside_ = false;
}

void MeetingBottomSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool MeetingBottomSheet::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed; the window still handles its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

}  // namespace app
