#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QWidget>

#include "features/meeting/whiteboard/whiteboard_stroke_model.h"

class QPainter;

namespace app {

// The white drawing area. What the board holds is kept in one offscreen layer at the screen's
// pixel density, so a new point costs one segment drawn onto it; the layer is drawn anew from the
// strokes only when the area changes size or density or the board is cleared. Strokes lie in the
// order they started, later ones on top: a point added to a stroke that others started after
// repaints its spot in that order, so live drawing and a repaint agree. Eraser strokes clear the
// layer, so white shows through.
class WhiteboardSurface : public QWidget {
    Q_OBJECT
public:
    explicit WhiteboardSurface(WhiteboardStrokeModel& model, QWidget* parent = nullptr);

    // The model gained this point: draws the segment that reaches it.
    void drawAdded(WhiteboardStrokeModel::Added added);
    // Draws the layer again from every stroke (after a clear or a resize).
    void rebuild();

    // Segments drawn onto the layer since creation, to show a point costs one.
    int segmentsDrawn() const { return segmentsDrawn_; }
    const QImage& layer() const { return layer_; }

signals:
    void pressed(QPointF position);
    void moved(QPointF position);
    void released();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Draws the stroke's segments that end at points from..to (indices into the stroke).
    void paintSegments(QPainter& painter, const WhiteboardStrokeModel::Stroke& stroke, int from,
                       int to);
    // The area a segment covers, pen included.
    QRectF segmentBounds(const WhiteboardStrokeModel::Stroke& stroke, int to) const;
    // Clears |area| of the layer and draws in it, in list order, every stroke that reaches it.
    void repaintArea(const QRectF& area);

    WhiteboardStrokeModel& model_;
    QImage layer_;
    QList<QRectF> bounds_;  // per stroke, what it covers so far
    bool dragging_ = false;
    int segmentsDrawn_ = 0;
};

}  // namespace app
