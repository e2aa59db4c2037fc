#include "features/meeting/widgets/monitor_tile.h"

#include "engine/media/remote_track_publication.h"
#include "engine/media/video_track.h"
#include "features/meeting/services/meeting_media_options.h"
#include "features/meeting/widgets/monitor_source_pool.h"
#include "shared/widgets/mpv_player.h"

namespace app {

MonitorTile::MonitorTile(MonitorTileConfig config, QWidget* parent, MonitorSourcePool* pool)
    : QWidget(parent), config_(std::move(config)), pool_(pool ? pool : &MonitorSourcePool::shared()) {}

MonitorTile::~MonitorTile() = default;

void MonitorTile::setConfig(MonitorTileConfig config) {
    config_ = std::move(config);
}

QString MonitorTile::trackName(const CameraPlayItem& item) {
    return meeting_media::monitorVideoName(item.channelId, item.localDeviceId);
}

bool MonitorTile::isAllowedStreamUrl(const QString& url) {
    return MpvPlayer::isAllowedSource(url, MonitorSourcePool::allowedSchemes());
}

std::shared_ptr<engine::media::RemoteTrackPublication> MonitorTile::subscribedPublication() const {
    return subscribed_.lock();
}

bool MonitorTile::showsVideo() const {
    return false;
}

QString MonitorTile::placeholderKey() const {
    return {};
}

void MonitorTile::paintEvent(QPaintEvent*) {}
void MonitorTile::resizeEvent(QResizeEvent*) {}
void MonitorTile::mousePressEvent(QMouseEvent*) {}
void MonitorTile::mouseReleaseEvent(QMouseEvent*) {}
void MonitorTile::attachMonitorTrack() {}
void MonitorTile::openStream() {}
void MonitorTile::setTrack(std::shared_ptr<engine::media::VideoTrack>) {}
void MonitorTile::holdPublication(std::shared_ptr<engine::media::RemoteTrackPublication>) {}
void MonitorTile::rebuild() {}
void MonitorTile::placeChildren() {}

}  // namespace app
