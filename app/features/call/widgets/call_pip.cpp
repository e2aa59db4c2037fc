/*
 * Frames a small video view and turns the left button's input into drags and taps. The child view
 * shows the track, while this widget paints the border and handles the mouse: a press notes the
 * position, moves report steps, and the release decides whether it was a tap. The widget does not
 * move itself; that is left to the receiver of dragged().
 */
#include "features/call/widgets/call_pip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "engine/media/video_view.h"
#include "features/call/pages/call_page_rules.h"

namespace app {

namespace {

constexpr int kBorder = 1;

}  // namespace

CallPip::CallPip(QWidget* parent) : QWidget(parent) {
    // Qt holds back a hidden widget's resize event until it is shown, so view_ exists when
    // resizeEvent() runs.
    setFixedSize(kCallPipSize.toSize());
    setCursor(Qt::OpenHandCursor);
    view_ = new engine::media::VideoView(this);
    view_->setFit(engine::media::VideoView::Fit::Cover);
    view_->setBackground(QColor(0x2A, 0x2D, 0x34));
    // The frame takes the pointer; the picture only shows.
    view_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CallPip::setTrack(std::shared_ptr<engine::media::VideoTrack> track) {
    view_->setTrack(std::move(track));
}

std::shared_ptr<engine::media::VideoTrack> CallPip::track() const {
    return view_->track();
}

void CallPip::resizeEvent(QResizeEvent*) {
    const QRect inner = rect().adjusted(kBorder, kBorder, -kBorder, -kBorder);
    view_->setGeometry(inner);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, inner.width(), inner.height()), kRadius - kBorder,
                        kRadius - kBorder);
    // A mask is in the view's own coordinates, hence the path from (0, 0). The radius is 10 - 1 =
    // 9, so that the picture's corners follow the inside of the border.
    view_->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void CallPip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The shadow falls inside the frame's own bounds, under the picture's edge.
    p.setPen(QPen(QColor(0, 0, 0, 90), 3));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 2.5, -1.5, -0.5), kRadius, kRadius);
    p.setPen(QPen(QColor(255, 255, 255, 110), kBorder));
    // The half-pixel inset centres the one-pixel line on the outermost pixels instead of cutting
    // it at the edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

void CallPip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    dragging_ = false;
    // Global positions, because local ones would shift whenever the widget is moved under the
    // pointer.
    pressAt_ = lastAt_ = event->globalPosition();
    setCursor(Qt::ClosedHandCursor);
}

void CallPip::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) return;
    const QPointF at = event->globalPosition();
    // Two across and one down make 3, still a tap; two and two make 4 and start the drag. lastAt_
    // stays at the press until then, so the first step includes the distance held back.
    if (!dragging_ && (at - pressAt_).manhattanLength() < kDragThreshold) return;
    dragging_ = true;
    const QPointF delta = at - lastAt_;
    lastAt_ = at;
    emit dragged(delta);
}

void CallPip::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) return;
    pressed_ = false;
    setCursor(Qt::OpenHandCursor);
    // dragging_ stays set once a drag began, so returning to the starting point is no tap.
    if (!dragging_) emit tapped();
}

}  // namespace app
