/*
 * Keeps at most one widget per string key and hands it out on request, moving it to the parent
 * that asks. The public request methods differ in key, main flag and click action, and all end in
 * participantTile() or monitorTile(), which mark the key as used and then update or create the
 * tile. endPass() drops every tile whose key was not marked since beginPass(), so all views
 * sharing these tiles must make their requests inside the same pass.
 */
#include "features/meeting/widgets/video/room_tiles.h"

#include "features/meeting/providers/meeting_room_state.h"
#include "features/meeting/widgets/camera_sources/monitor_tile.h"
#include "features/meeting/widgets/video/video_tile.h"

namespace app {

// The manager is held by reference and passed on to each new VideoTile, so it must outlive this
// object.
RoomTiles::RoomTiles(VideoSubscriptionManager& subscriptions, SpotlightHandler setSpotlight)
    : subscriptions_(subscriptions), setSpotlight_(std::move(setSpotlight)) {}

RoomTiles::~RoomTiles() {
    // Tiles are children of the area's widgets; the counts go now, whatever deletes them later.
    for (const auto& tile : std::as_const(tiles_)) {
        // The cast gives null both for a tile Qt has already deleted and for a monitor tile, so
        // only live video tiles are retired.
        if (auto* video = qobject_cast<VideoTile*>(tile.data())) video->retire();
    }
}

void RoomTiles::beginPass() { used_.clear(); }

void RoomTiles::endPass() {
    // erase() returns the next entry, so the iterator is advanced by hand only for tiles that
    // stay.
    for (auto it = tiles_.begin(); it != tiles_.end();) {
        if (used_.contains(it.key())) {
            ++it;
            continue;
        }
        // A null pointer means the tile was already deleted along with its parent widget; only its
        // map entry is left to remove.
        if (QWidget* tile = it.value()) {
            // A tile may be gone in the middle of its own click: release now, delete later.
            if (auto* video = qobject_cast<VideoTile*>(tile)) video->retire();
            tile->hide();
            tile->setParent(nullptr);
            tile->deleteLater();
        }
        it = tiles_.erase(it);
    }
}

VideoTile* RoomTiles::participantThumb(const MeetingRoomState& state,
                                       const ParticipantModel& participant, QWidget* parent,
                                       bool overShare) {
    const qint64 userId = participant.userId;
    // The lambda copies the id, because the participant reference may be gone by the time of a
    // click. It also captures this object, which must be alive whenever a tile can still be
    // clicked.
    return participantTile(participantKey(userId), state, participant, false,
                           [this, userId, overShare] { setSpotlight_(userId, overShare); }, parent);
}

VideoTile* RoomTiles::participantCell(const MeetingRoomState& state,
                                      const ParticipantModel& participant, QWidget* parent) {
    // The empty action matters on reuse: the whole config is replaced, so a thumbnail that becomes
    // a grid cell loses its spotlight click.
    return participantTile(participantKey(participant.userId), state, participant, false, {},
                           parent);
}

VideoTile* RoomTiles::mainTile(const MeetingRoomState& state, const ParticipantModel& participant,
                               const QString& key, QWidget* parent) {
    return participantTile(key, state, participant, true,
                           [this] { setSpotlight_(std::nullopt, false); }, parent);
}

QWidget* RoomTiles::monitorThumbTile(const MeetingRoomState& state, const CameraPlayItem& source,
                                     QWidget* parent, bool overShare) {
    const qint64 channelId = source.channelId;
    // Cameras and participants share one spotlight id, told apart by sign: channel 7 is sent as
    // -7, so it cannot be mistaken for user 7.
    return monitorTile(cameraKey(channelId), state, source,
                       [this, channelId, overShare] { setSpotlight_(-channelId, overShare); },
                       parent);
}

QWidget* RoomTiles::monitorCell(const MeetingRoomState& state, const CameraPlayItem& source,
                                QWidget* parent) {
    return monitorTile(cameraKey(source.channelId), state, source, {}, parent);
}

QWidget* RoomTiles::monitorMainTile(const MeetingRoomState& state, const CameraPlayItem& source,
                                    QWidget* parent) {
    // The separate key lets a camera have its main tile and its thumbnail in the same pass.
    return monitorTile(mainCameraKey(source.channelId), state, source,
                       [this] { setSpotlight_(std::nullopt, false); }, parent);
}

QString RoomTiles::participantKey(qint64 userId) {
    return QStringLiteral("p-") + QString::number(userId);
}

QString RoomTiles::cameraKey(qint64 channelId) {
    return QStringLiteral("camera_") + QString::number(channelId);
}

QString RoomTiles::mainCameraKey(qint64 channelId) {
    return QStringLiteral("main-camera-") + QString::number(channelId);
}

VideoTile* RoomTiles::participantTile(const QString& key, const MeetingRoomState& state,
                                      const ParticipantModel& participant, bool isMain,
                                      std::function<void()> onTap, QWidget* parent) {
    VideoTileConfig config;
    config.participant = participant;
    config.isLocal = participant.userId == state.myUserId;
    config.isSpeaking = state.speakingUserIds.contains(participant.userId);
    config.isMain = isMain;
    config.room = state.room;
    config.roomVersion = state.roomVersion;
    config.onTap = std::move(onTap);

    used_.insert(key);
    // An unknown key and a deleted tile both give null here, and the insert() below then adds the
    // entry or overwrites the stale one.
    auto* tile = qobject_cast<VideoTile*>(tiles_.value(key).data());
    if (tile) {
        tile->setConfig(std::move(config));
    } else {
        tile = new VideoTile(subscriptions_, std::move(config), parent);
        tiles_.insert(key, tile);
    }
    place(tile, parent);
    return tile;
}

QWidget* RoomTiles::monitorTile(const QString& key, const MeetingRoomState& state,
                                const CameraPlayItem& source, std::function<void()> onTap,
                                QWidget* parent) {
    MonitorTileConfig config;
    config.item = source;
    config.room = state.room;
    config.roomVersion = state.roomVersion;
    config.onTap = std::move(onTap);

    used_.insert(key);
    auto* tile = qobject_cast<MonitorTile*>(tiles_.value(key).data());
    // Only the source type and address decide on reuse; a change in the item's other fields goes
    // through setConfig() on the existing tile.
    if (tile && tile->config().item.sourceType == source.sourceType &&
        tile->config().item.playUrl == source.playUrl) {
        tile->setConfig(std::move(config));
    } else {
        // A tile belongs to one source for its life: another kind or address is a new tile.
        if (tile) {
            tile->hide();
            tile->setParent(nullptr);
            tile->deleteLater();
        }
        tile = new MonitorTile(std::move(config), parent);
        // Replaces the old tile's entry under the same key. The old tile must be detached and
        // scheduled for deletion before this, since endPass() can no longer reach it.
        tiles_.insert(key, tile);
    }
    place(tile, parent);
    return tile;
}

void RoomTiles::place(QWidget* tile, QWidget* parent) {
    // setParent() hides a widget even when the parent is unchanged, so it is skipped then to avoid
    // flicker. show() is needed after a move, and also for a new child of a parent that is already
    // visible.
    if (tile->parentWidget() != parent) tile->setParent(parent);
    tile->show();
}

}  // namespace app
