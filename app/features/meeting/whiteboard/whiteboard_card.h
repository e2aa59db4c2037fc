#pragma once

#include <QWidget>

class QToolButton;

namespace app {

class WhiteboardCanvas;

// The board as the room shows it over the video: a white card with rounded corners that clips
// the canvas to them, and a round close button near its top right corner.
class WhiteboardCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRadius = 12;
    static constexpr int kCloseTop = 48;
    static constexpr int kCloseRight = 8;
    static constexpr int kCloseSize = 32;

    // Takes |canvas| as its content.
    explicit WhiteboardCard(WhiteboardCanvas* canvas, QWidget* parent = nullptr);

    WhiteboardCanvas* canvas() const { return canvas_; }
    QToolButton* closeButton() const { return close_; }

signals:
    void closeClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    WhiteboardCanvas* canvas_;
    QToolButton* close_ = nullptr;
};

}  // namespace app
