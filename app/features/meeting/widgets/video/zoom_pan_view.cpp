/*
 * Zooms and pans by changing the child's geometry, not by painting it scaled. Wheel and drag input
 * goes through setTransform(), which bounds the request, stores it, moves the child and signals
 * the change. A resize bounds the stored transform again but emits no signal.
 */
#include "features/meeting/widgets/video/zoom_pan_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "features/meeting/widgets/video/share_zoom.h"

namespace app {

namespace {
// One wheel notch (120 units) zooms by this factor.
constexpr double kWheelStep = 1.2;
}  // namespace

ZoomPanView::ZoomPanView(QWidget* content, double minScale, double maxScale, Margin margin,
                         QWidget* parent)
    : QWidget(parent), content_(content), minScale_(minScale), maxScale_(maxScale),
      margin_(margin) {
    // Reparenting makes this view the content's owner, so it is deleted along with the view.
    content_->setParent(this);
    // The view takes the pointer; the content only draws.
    content_->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyTransform();
}

void ZoomPanView::setTransform(const QTransform& transform) {
    const QTransform next = bounded(transform);
    // Compared after bounding, so dragging against an edge emits nothing.
    if (next == transform_) return;
    transform_ = next;
    applyTransform();
    emit transformChanged(transform_);
}

QTransform ZoomPanView::bounded(QTransform t) const {
    // Only scale and shift: the picture is never turned or sheared.
    double scale = std::clamp(share_zoom::maxAxisScale(t), minScale_, maxScale_);
    double dx = t.dx();
    double dy = t.dy();
    // At scale 2 a 400 px wide view allows dx from -400 to 0; at scale 1 both limits are 0 and a
    // drag moves nothing. The clamp needs a scale of at least 1 here, or its lower limit would
    // exceed 0.
    if (margin_ == Margin::None) {
        // The picture keeps covering the view: no empty band beside it.
        dx = std::clamp(dx, width() * (1 - scale), 0.0);
        dy = std::clamp(dy, height() * (1 - scale), 0.0);
    }
    return QTransform(scale, 0, 0, scale, dx, dy);
}

void ZoomPanView::applyTransform() {
    const QRectF shown = transform_.mapRect(QRectF(QPointF(0, 0), QSizeF(size())));
    content_->setGeometry(shown.toAlignedRect());
}

void ZoomPanView::resizeEvent(QResizeEvent*) {
    transform_ = bounded(transform_);
    applyTransform();
}

void ZoomPanView::wheelEvent(QWheelEvent* event) {
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) return;
    // Fractions of a notch work too: 120 units give 1.2, 60 give about 1.095 and -120 give about
    // 0.833.
    setTransform(share_zoom::zoomedAround(transform_, event->position(),
                                          std::pow(kWheelStep, notches), minScale_, maxScale_));
    event->accept();
}

void ZoomPanView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    dragFrom_ = event->position();
}

void ZoomPanView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragFrom_) return;
    const QPointF delta = event->position() - *dragFrom_;
    // Each move pans by the step since the last one, so the start point must advance or earlier
    // steps would be added again.
    dragFrom_ = event->position();
    setTransform(transform_ * QTransform::fromTranslate(delta.x(), delta.y()));
}

void ZoomPanView::mouseReleaseEvent(QMouseEvent*) { dragFrom_.reset(); }

void ZoomPanView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    // Stored before the signal so that a handler can already read it.
    doubleClickPress_ = event->position();
    emit doubleClicked();
}

void ZoomPanView::paintEvent(QPaintEvent*) {}

}  // namespace app
