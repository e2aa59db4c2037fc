/*
 * Shows the model's strokes and reports left-button drags as signals, without recording points
 * itself. Once the model has gained a point, drawAdded draws it onto layer_ and widens that
 * stroke's entry in bounds_; once the strokes are cleared, rebuild must be called to make both
 * anew. paintEvent then copies the layer over white. Points are fractions, so resizeEvent gives
 * the model the new size before it rebuilds.
 */
#include "features/meeting/whiteboard/whiteboard_surface.h"

#include <QMouseEvent>
#include <QPainter>

namespace app {

namespace {

// Antialiasing reaches a little beyond the pen.
constexpr qreal kEdgeSlack = 2;

}  // namespace

WhiteboardSurface::WhiteboardSurface(WhiteboardStrokeModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("whiteboardSurface"));
    // Qt does not erase the background first, so paintEvent has to fill the whole exposed area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
}

void WhiteboardSurface::paintSegments(QPainter& painter,
                                      const WhiteboardStrokeModel::Stroke& stroke, int from,
                                      int to) {
    // A stroke takes colour, width and tool from its first point; a single point draws nothing.
    from = std::max(from, 1);
    // Callers pass 1 to size - 1 for a whole stroke, which for a single point is 1 to 0 and ends
    // here.
    if (from > to || to >= stroke.size()) return;
    const WhiteboardPoint& first = stroke.constFirst();
    const QSizeF size = model_.canvasSize();
    const auto at = [&](const WhiteboardPoint& p) {
        return QPointF(p.x * size.width(), p.y * size.height());
    };
    const bool eraser = first.t == WhiteboardTool::eraser;
    // Clear mode removes what is on the layer whatever the pen's colour, so the eraser's white is
    // not itself painted.
    painter.setCompositionMode(eraser ? QPainter::CompositionMode_Clear
                                      : QPainter::CompositionMode_SourceOver);
    painter.setPen(
        QPen(QColor::fromRgba(first.c), first.sw, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (int i = from; i <= to; ++i) {
        painter.drawLine(at(stroke[i - 1]), at(stroke[i]));
        ++segmentsDrawn_;
    }
}

QRectF WhiteboardSurface::segmentBounds(const WhiteboardStrokeModel::Stroke& stroke, int to) const {
    const QSizeF size = model_.canvasSize();
    const auto at = [&](const WhiteboardPoint& p) {
        return QPointF(p.x * size.width(), p.y * size.height());
    };
    // The width comes from the first point, as in paintSegments. A width of 4 reaches 2 + 2 = 4 px
    // to each side.
    const qreal reach = stroke.constFirst().sw / 2 + kEdgeSlack;
    // For index 0 both ends are the same point, which gives a square around it.
    const QPointF a = at(stroke[std::max(to - 1, 0)]);
    const QPointF b = at(stroke[to]);
    // A segment running left or up gives a negative width or height; without normalizing, the
    // margins would shrink it.
    return QRectF(a, b).normalized().adjusted(-reach, -reach, reach, reach);
}

void WhiteboardSurface::drawAdded(WhiteboardStrokeModel::Added added) {
    const auto& strokes = model_.strokes();
    if (added.stroke < 0 || added.stroke >= strokes.size()) return;
    const auto& stroke = strokes[added.stroke];
    if (added.point < 0 || added.point >= stroke.size()) return;
    while (bounds_.size() < strokes.size()) bounds_.append(QRectF());
    const QRectF area = segmentBounds(stroke, added.point);
    // Widened before any drawing, because repaintArea skips strokes whose bounds miss the area,
    // and kept up even while there is no layer.
    bounds_[added.stroke] = bounds_[added.stroke].united(area);
    if (layer_.isNull() || added.point < 1) return;
    if (added.stroke == strokes.size() - 1) {
        // The top stroke: nothing lies over the new segment.
        QPainter painter(&layer_);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSegments(painter, stroke, added.point, added.point);
    } else {
        // Reached when two authors draw at once and the point belongs to the stroke that started
        // earlier.
        repaintArea(area);
    }
    update();
}

void WhiteboardSurface::repaintArea(const QRectF& area) {
    // Whole device pixels, so the cleared spot and the drawing in it meet without a seam.
    const qreal dpr = layer_.devicePixelRatio();
    // At a density of 1.5, a left edge at 10.2 is device pixel 15.3. It is aligned outwards to 15,
    // which is 10 in the widget's coordinates.
    const QRect device = QRectF(area.topLeft() * dpr, area.size() * dpr).toAlignedRect();
    const QRectF clip(QPointF(device.topLeft()) / dpr, QSizeF(device.size()) / dpr);
    QPainter painter(&layer_);
    painter.setRenderHint(QPainter::Antialiasing);
    // The strokes below are drawn in full; the clip keeps them from being painted a second time
    // outside the cleared spot, which would darken their antialiased edges.
    painter.setClipRect(clip);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillRect(clip, Qt::transparent);
    const auto& strokes = model_.strokes();
    for (int i = 0; i < strokes.size(); ++i) {
        if (i < bounds_.size() && bounds_[i].intersects(clip))
            paintSegments(painter, strokes[i], 1, int(strokes[i].size()) - 1);
    }
}

void WhiteboardSurface::rebuild() {
    const qreal dpr = devicePixelRatioF();
    // A 400 by 300 widget at density 1.5 gets a layer of 600 by 450 pixels.
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (layer_.size() != pixels || layer_.devicePixelRatio() != dpr) {
        // An empty widget gets a null image, which the drawing code tests for and skips.
        layer_ = pixels.isEmpty() ? QImage() : QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        layer_.setDevicePixelRatio(dpr);
    }
    const auto& strokes = model_.strokes();
    bounds_.clear();
    for (const auto& stroke : strokes) {
        QRectF covered;
        for (int i = 0; i < stroke.size(); ++i) covered = covered.united(segmentBounds(stroke, i));
        bounds_.append(covered);
    }
    if (!layer_.isNull()) {
        layer_.fill(Qt::transparent);
        QPainter painter(&layer_);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const auto& stroke : strokes)
            paintSegments(painter, stroke, 1, int(stroke.size()) - 1);
    }
    update();
}

// A rebuild in here calls update and so asks for one more paint; that one finds the densities
// equal and does not rebuild again.
void WhiteboardSurface::paintEvent(QPaintEvent* event) {
    // Moved to a screen of another density: the layer follows it.
    if (!layer_.isNull() && layer_.devicePixelRatio() != devicePixelRatioF()) rebuild();
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    if (!layer_.isNull()) painter.drawImage(QPointF(0, 0), layer_);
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
    // Moves also arrive while another button is held, so the flag limits them to drags begun with
    // the left one.
    if (dragging_) emit moved(event->position());
}

void WhiteboardSurface::mouseReleaseEvent(QMouseEvent* event) {
    // Letting go of another button during a drag does not end it.
    if (event->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    emit released();
}

}  // namespace app
