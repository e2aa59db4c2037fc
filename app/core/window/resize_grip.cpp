#include "core/window/resize_grip.h"

#include <QMouseEvent>

#include "engine/window/window_control.h"

namespace app {

QList<GripPlacement> ResizeGrip::placements(const QSize& area) {
    const int w = area.width();
    const int h = area.height();
    const int e = kEdgeThickness;
    const int c = kCornerSize;
    return {
        {Qt::TopEdge, QRect(0, 0, w, e), Qt::SizeVerCursor},
        {Qt::BottomEdge, QRect(0, h - e, w, e), Qt::SizeVerCursor},
        {Qt::LeftEdge, QRect(0, 0, e, h), Qt::SizeHorCursor},
        {Qt::RightEdge, QRect(w - e, 0, e, h), Qt::SizeHorCursor},
        {Qt::TopEdge | Qt::LeftEdge, QRect(0, 0, c, c), Qt::SizeFDiagCursor},
        {Qt::TopEdge | Qt::RightEdge, QRect(w - c, 0, c, c), Qt::SizeBDiagCursor},
        {Qt::BottomEdge | Qt::LeftEdge, QRect(0, h - c, c, c), Qt::SizeBDiagCursor},
        {Qt::BottomEdge | Qt::RightEdge, QRect(w - c, h - c, c, c), Qt::SizeFDiagCursor},
    };
}

ResizeGrip::ResizeGrip(engine::WindowControl* window, Qt::Edges edges, QWidget* parent)
    : QWidget(parent), window_(window), edges_(edges) {
    // Takes the mouse over its whole area but paints nothing.
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(false);
}

void ResizeGrip::mousePressEvent(QMouseEvent* event) {
    armed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void ResizeGrip::mouseMoveEvent(QMouseEvent* event) {
    if (armed_ && (event->buttons() & Qt::LeftButton)) {
        armed_ = false;
        if (window_) window_->startResizing(edges_);
    }
    event->accept();
}

void ResizeGrip::mouseReleaseEvent(QMouseEvent* event) {
    armed_ = false;
    event->accept();
}

}  // namespace app
