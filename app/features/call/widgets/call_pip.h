#pragma once

#include <QPointF>
#include <QWidget>
#include <memory>

namespace engine::media {
class VideoTrack;
class VideoView;
}  // namespace engine::media

namespace app {

// The small picture over the call's video: a rounded frame with a thin light border and a soft
// shadow. A drag reports its movement; a click without movement reports a tap.
class CallPip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRadius = 10;
    // Movement below this is a tap.
    static constexpr int kDragThreshold = 4;

    explicit CallPip(QWidget* parent = nullptr);

    void setTrack(std::shared_ptr<engine::media::VideoTrack> track);
    std::shared_ptr<engine::media::VideoTrack> track() const;
    engine::media::VideoView* view() const { return view_; }

signals:
    void dragged(QPointF delta);
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    engine::media::VideoView* view_ = nullptr;
    QPointF pressAt_;
    QPointF lastAt_;
    bool pressed_ = false;
    bool dragging_ = false;
};

}  // namespace app
