#pragma once

#include <QPointF>
#include <QTransform>
#include <QWidget>
#include <optional>

namespace app {

// Shows one child widget under a zoom-and-pan transform: the wheel zooms around the pointer, a
// drag pans while zoomed. The child fills the view at scale 1.
class ZoomPanView : public QWidget {
    Q_OBJECT
public:
    // How far the picture may be panned past the view's edges.
    enum class Margin { None, Unlimited };

    explicit ZoomPanView(QWidget* content, double minScale, double maxScale,
                         Margin margin = Margin::None, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    QTransform transform() const { return transform_; }
    void setTransform(const QTransform& transform);
    // The position of the press of the last double click, in the view's coordinates.
    std::optional<QPointF> lastDoubleClickPress() const { return doubleClickPress_; }

signals:
    void transformChanged(const QTransform& transform);
    void doubleClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTransform bounded(QTransform transform) const;
    void applyTransform();

    QWidget* content_;
    double minScale_;
    double maxScale_;
    Margin margin_;
    QTransform transform_;
    std::optional<QPointF> dragFrom_;
    std::optional<QPointF> doubleClickPress_;
};

}  // namespace app
