#include "features/meeting/whiteboard/whiteboard_surface.h"

#include <QMouseEvent>
#include <QPainter>

namespace app {

WhiteboardSurface::WhiteboardSurface(WhiteboardStrokeModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("whiteboardSurface"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
}

void WhiteboardSurface::drawSegment(const WhiteboardStrokeModel::Stroke& stroke, int to) {
    // A stroke takes colour, width and tool from its first point; a single point draws nothing.
    if (to < 1 || to >= stroke.size() || layer_.isNull()) return;
    const WhiteboardPoint& first = stroke.constFirst();
    const QSizeF size = model_.canvasSize();
    const auto at = [&](const WhiteboardPoint& p) {
        return QPointF(p.x * size.width(), p.y * size.height());
    };
    QPainter painter(&layer_);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool eraser = first.t == WhiteboardTool::eraser;
    painter.setCompositionMode(eraser ? QPainter::CompositionMode_Clear
                                      : QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(QColor::fromRgba(first.c), first.sw, Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    painter.drawLine(at(stroke[to - 1]), at(stroke[to]));
    ++segmentsDrawn_;
}

void WhiteboardSurface::drawAdded(WhiteboardStrokeModel::Added added) {
    const auto& strokes = model_.strokes();
    if (added.stroke < 0 || added.stroke >= strokes.size()) return;
    drawSegment(strokes[added.stroke], added.point);
    update();
}

void WhiteboardSurface::rebuild() {
    const QSize size = this->size();
    if (layer_.size() != size) {
        layer_ = size.isEmpty() ? QImage() : QImage(size, QImage::Format_ARGB32_Premultiplied);
    }
    if (!layer_.isNull()) layer_.fill(Qt::transparent);
    for (const auto& stroke : model_.strokes()) {
        for (int i = 1; i < stroke.size(); ++i) drawSegment(stroke, i);
    }
    update();
}

void WhiteboardSurface::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    if (!layer_.isNull()) painter.drawImage(event->rect(), layer_, event->rect());
}

void WhiteboardSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    model_.setCanvasSize(QSizeF(size()));
    rebuild();
}

void WhiteboardSurface::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    emit pressed(event->position());
}

void WhiteboardSurface::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) emit moved(event->position());
}

void WhiteboardSurface::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    emit released();
}

}  // namespace app
