#pragma once

#include <QImage>
#include <QWidget>

#include "features/meeting/whiteboard/whiteboard_stroke_model.h"

namespace app {

// The white drawing area. What the board holds is kept in one offscreen layer, so a new point
// costs one segment drawn onto it; the layer is drawn anew from the strokes only when the area
// changes size or the board is cleared. Eraser strokes clear the layer, so white shows through.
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
    void drawSegment(const WhiteboardStrokeModel::Stroke& stroke, int to);

    WhiteboardStrokeModel& model_;
    QImage layer_;
    bool dragging_ = false;
    int segmentsDrawn_ = 0;
};

}  // namespace app
