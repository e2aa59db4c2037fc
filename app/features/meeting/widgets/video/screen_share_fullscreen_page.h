#pragma once

#include <QWidget>
#include <memory>
#include <optional>

class QToolButton;

namespace engine {
class Router;
}
namespace engine::media {
class VideoTrack;
class VideoView;
}  // namespace engine::media

namespace app {

class SharerLabel;
class ZoomPanView;

// A remote screen share alone on a black page: zoom and pan without limits on panning, and a
// double click that zooms in around the point or back to the whole picture. It keeps the track
// it was opened with and stays open after the share ends, until closed.
class ScreenShareFullscreenPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInset = 8;

    ScreenShareFullscreenPage(std::shared_ptr<engine::media::VideoTrack> track,
                              std::optional<QString> label, QWidget* parent = nullptr);
    ~ScreenShareFullscreenPage() override;

    // Pushes the page over everything on |router|.
    static void open(engine::Router& router, std::shared_ptr<engine::media::VideoTrack> track,
                     std::optional<QString> label);

    ZoomPanView* zoom() const { return zoom_; }
    engine::media::VideoView* video() const { return video_; }
    QToolButton* closeButton() const { return close_; }
    // The sharer plate, when a label was given.
    SharerLabel* sharerLabel() const { return sharer_; }

    // The double click: back to the whole picture when zoomed in, else 2.5 times around the
    // click's press.
    void _onDoubleTap();

signals:
    // Emitted by the close button (and Escape) after the page asked its router to pop it.
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void close();

    std::shared_ptr<engine::media::VideoTrack> track_;
    ZoomPanView* zoom_ = nullptr;
    engine::media::VideoView* video_ = nullptr;
    QToolButton* close_ = nullptr;
    SharerLabel* sharer_ = nullptr;
    engine::Router* router_ = nullptr;
};

}  // namespace app
