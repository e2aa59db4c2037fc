/*
 * Makes the text keys of the room's tiles, each a fixed prefix followed by a decimal id, and takes
 * in the subscription manager and the spotlight handler at construction. A key depends on nothing
 * but the id, so the same id gives the same key on each call.
 */
#include "features/meeting/widgets/room_tiles.h"

#include "features/meeting/providers/meeting_room_state.h"
#include "features/meeting/widgets/video_tile.h"

namespace app {

RoomTiles::RoomTiles(VideoSubscriptionManager& subscriptions, SpotlightHandler setSpotlight)
    : subscriptions_(subscriptions), setSpotlight_(std::move(setSpotlight)) {}
RoomTiles::~RoomTiles() = default;
void RoomTiles::beginPass() {}
void RoomTiles::endPass() {}
VideoTile* RoomTiles::participantThumb(const MeetingRoomState&, const ParticipantModel&, QWidget*, bool) { return nullptr; }
VideoTile* RoomTiles::participantCell(const MeetingRoomState&, const ParticipantModel&, QWidget*) { return nullptr; }
VideoTile* RoomTiles::mainTile(const MeetingRoomState&, const ParticipantModel&, const QString&, QWidget*) { return nullptr; }
QWidget* RoomTiles::monitorThumbTile(const MeetingRoomState&, const CameraPlayItem&, QWidget*, bool) { return nullptr; }
QWidget* RoomTiles::monitorCell(const MeetingRoomState&, const CameraPlayItem&, QWidget*) { return nullptr; }
QWidget* RoomTiles::monitorMainTile(const MeetingRoomState&, const CameraPlayItem&, QWidget*) { return nullptr; }
// The prefix keeps ids of different kinds apart: user 7 gives "p-7", while channel 7 gives
// "camera_7" or, for the main camera key, "main-camera-7". Without it a user and a channel with
// the same number would share a key.
QString RoomTiles::participantKey(qint64 userId) { return QStringLiteral("p-") + QString::number(userId); }
QString RoomTiles::cameraKey(qint64 channelId) { return QStringLiteral("camera_") + QString::number(channelId); }
QString RoomTiles::mainCameraKey(qint64 channelId) { return QStringLiteral("main-camera-") + QString::number(channelId); }
VideoTile* RoomTiles::participantTile(const QString&, const MeetingRoomState&, const ParticipantModel&, bool, std::function<void()>, QWidget*) { return nullptr; }
QWidget* RoomTiles::monitorTile(const QString&, const MeetingRoomState&, const CameraPlayItem&, std::function<void()>, QWidget*) { return nullptr; }
void RoomTiles::place(QWidget*, QWidget*) {}

}  // namespace app
