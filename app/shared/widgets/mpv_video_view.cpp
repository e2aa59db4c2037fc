/*
 * Paints the player's current picture centred on black, repainting on each frameReady, and reports
 * a press and release that tap_ accepts as tapped().
 */
#include "shared/widgets/mpv_video_view.h"

#include <QMouseEvent>
#include <QPainter>

#include "shared/widgets/mpv_player.h"

namespace app {

MpvVideoView::MpvVideoView(MpvPlayer* player, QWidget* parent) : QWidget(parent), player_(player) {
    setObjectName(QStringLiteral("videoView"));
    // Holds only while paintEvent fills the whole rect, since Qt no longer clears it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (player) connect(player, &MpvPlayer::frameReady, this, qOverload<>(&QWidget::update));
}

void MpvVideoView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (player_) {
        const QImage next = player_->renderFrame(size() * devicePixelRatioF());
        // A null picture, or a player already gone, leaves the previous frame on show.
        if (!next.isNull()) frame_ = next;
    }
    if (frame_.isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 1920x1080 frame in an 800x600 view becomes 800x450, drawn 75 from the top.
    const QSizeF fitted = QSizeF(frame_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                        fitted);
    p.drawImage(target, frame_);
}

void MpvVideoView::mousePressEvent(QMouseEvent* event) {
    tap_.press(*event);
    event->accept();
}

void MpvVideoView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (tap_.release(*event, rect())) emit tapped();
}

}  // namespace app
