#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace engine {
class WindowControl;
}

namespace app {

// Where one resize grip lies in the content area, what it resizes and the cursor it shows.
struct GripPlacement {
    Qt::Edges edges;
    QRect rect;
    Qt::CursorShape cursor;

    friend bool operator==(const GripPlacement&, const GripPlacement&) = default;
};

// An invisible strip or corner along the content's edge: dragging it starts a system resize of the
// window from that edge or corner. A plain click does nothing.
class ResizeGrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEdgeThickness = 6;
    static constexpr int kCornerSize = 14;

    // The eight grips over an |area| of the content, in stacking order (later ones lie on top):
    // top, bottom, left, right, then the top-left, top-right, bottom-left and bottom-right corners.
    static QList<GripPlacement> placements(const QSize& area);

    ResizeGrip(engine::WindowControl* window, Qt::Edges edges, QWidget* parent = nullptr);

    Qt::Edges edges() const { return edges_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<engine::WindowControl> window_;
    Qt::Edges edges_;
    bool armed_ = false;
};

}  // namespace app
