#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include "shared/widgets/tap_gesture.h"

namespace app {

class MpvPlayer;

// Draws a player's pictures fitted inside itself on black, and takes every click over the video
// (a tap toggles playback in the page that holds it).
class MpvVideoView : public QWidget {
    Q_OBJECT
public:
    explicit MpvVideoView(MpvPlayer* player, QWidget* parent = nullptr);

    // The last picture drawn (null before the first one).
    const QImage& lastFrame() const { return frame_; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointer<MpvPlayer> player_;
    QImage frame_;
    TapGesture tap_;
};

}  // namespace app
