/*
 * Keeps a tile's configuration and track as plain state. Painting, resizing, mouse and
 * subscription methods have empty bodies, so storing new values changes nothing on screen and
 * holds no subscription.
 */
#include "features/meeting/widgets/video_tile.h"

#include <QMouseEvent>
#include <QPainter>

#include "engine/media/video_track.h"
#include "engine/media/video_view.h"
#include "features/meeting/services/video_subscription_manager.h"
#include "shared/widgets/avatar_widget.h"

namespace app {

VideoTile::VideoTile(VideoSubscriptionManager& subscriptions, VideoTileConfig config,
                     QWidget* parent)
    : QWidget(parent), subscriptions_(subscriptions), config_(std::move(config)) {}

VideoTile::~VideoTile() = default;

// Replaces the configuration whole; nameText() and cornerRadius() read it on each call, so they
// follow at once.
void VideoTile::setConfig(VideoTileConfig config) { config_ = std::move(config); }
void VideoTile::retire() { retired_ = true; }
bool VideoTile::showsVideo() const { return false; }
QColor VideoTile::borderColor() const { return Qt::transparent; }
QString VideoTile::nameText() const { return config_.participant.name; }
void VideoTile::paintEvent(QPaintEvent*) {}
void VideoTile::resizeEvent(QResizeEvent*) {}
void VideoTile::mouseReleaseEvent(QMouseEvent*) {}
void VideoTile::retainSubscription() {}
void VideoTile::releaseSubscription() {}
void VideoTile::attachTrack() {}
// The tile shares ownership of the track; storing another, or null, lets go of its share in the
// previous one.
void VideoTile::setTrack(std::shared_ptr<engine::media::VideoTrack> track) { track_ = std::move(track); }
void VideoTile::applyVideoQuality(bool) {}
engine::media::VideoQuality VideoTile::quality() const { return engine::media::VideoQuality::Low; }
void VideoTile::syncContent() {}
// A main tile has square corners, others are rounded.
int VideoTile::cornerRadius() const { return config_.isMain ? 0 : kThumbRadius; }

}  // namespace app
