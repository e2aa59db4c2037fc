#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "features/meeting/models/camera_play_item.h"
#include "features/meeting/models/participant_model.h"

namespace app {

struct MeetingRoomState;
class VideoSubscriptionManager;
class VideoTile;

// The tiles of the video area, kept by key across rebuilds and across layouts, so that a layout
// switch or a state change moves existing tiles (and their subscriptions) instead of making new
// ones. A rebuild is one pass: beginPass(), ask for every tile shown, endPass(); tiles not asked
// for in the pass let their subscriptions go at once and are deleted later.
//
// The layouts and the screen-share view take their tiles here, so a participant shown in both
// keeps one tile.
class RoomTiles {
public:
    // setSpotlight(id, overShare) of the room; no id clears the spotlight.
    using SpotlightHandler = std::function<void(std::optional<qint64> id, bool overShare)>;

    RoomTiles(VideoSubscriptionManager& subscriptions, SpotlightHandler setSpotlight);
    ~RoomTiles();
    RoomTiles(const RoomTiles&) = delete;
    RoomTiles& operator=(const RoomTiles&) = delete;

    void beginPass();
    void endPass();

    // A participant thumbnail (keyed "p-" and the user id): not main, local and speaking as the
    // state says; a click spotlights the participant (with |overShare| from the share view).
    VideoTile* participantThumb(const MeetingRoomState& state, const ParticipantModel& participant,
                                QWidget* parent, bool overShare = false);
    // A grid cell (same key as the thumbnail, so the switch to and from the grid keeps it), no
    // click action.
    VideoTile* participantCell(const MeetingRoomState& state, const ParticipantModel& participant,
                               QWidget* parent);
    // A main tile under the layout's |key|; a click clears the spotlight.
    VideoTile* mainTile(const MeetingRoomState& state, const ParticipantModel& participant,
                        const QString& key, QWidget* parent);

    // A camera source's thumbnail (keyed "camera_" and the channel id); a click spotlights it.
    QWidget* monitorThumbTile(const MeetingRoomState& state, const CameraPlayItem& source,
                              QWidget* parent, bool overShare = false);
    // A grid cell of a camera source: same key, no click action.
    QWidget* monitorCell(const MeetingRoomState& state, const CameraPlayItem& source,
                         QWidget* parent);
    // The spotlit camera source in a main area (keyed "main-camera-" and the channel id); a click
    // clears the spotlight.
    QWidget* monitorMainTile(const MeetingRoomState& state, const CameraPlayItem& source,
                             QWidget* parent);

    // For tests: how many tiles are alive.
    int tileCount() const { return int(tiles_.size()); }

    static QString participantKey(qint64 userId);
    static QString cameraKey(qint64 channelId);
    static QString mainCameraKey(qint64 channelId);

private:
    VideoTile* participantTile(const QString& key, const MeetingRoomState& state,
                               const ParticipantModel& participant, bool isMain,
                               std::function<void()> onTap, QWidget* parent);
    QWidget* monitorTile(const QString& key, const MeetingRoomState& state,
                         const CameraPlayItem& source, std::function<void()> onTap,
                         QWidget* parent);
    void place(QWidget* tile, QWidget* parent);

    VideoSubscriptionManager& subscriptions_;
    SpotlightHandler setSpotlight_;
    QHash<QString, QPointer<QWidget>> tiles_;
    QSet<QString> used_;
};

}  // namespace app
