#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

#include "engine/state/provider.h"
#include "features/meeting/models/camera_play_item.h"
#include "features/meeting/providers/meeting_device_reporter.h"
#include "features/meeting/providers/room_clock.h"

namespace engine::media {
class MediaRoom;
}

namespace app {

// What a meeting room reaches besides the server and the socket. Every member has a default for
// the run; tests put in their own.
struct MeetingRoomEnvironment {
    using ConnectMedia = std::function<QCoro::Task<std::shared_ptr<engine::media::MediaRoom>>(
        QString url, QString token)>;

    std::shared_ptr<RoomClock> clock = RoomClock::system();
    // The signed-in user's id; 0 without one.
    std::function<qint64()> currentUserId{};
    // Connects the media room of the join reply: a connected room, or null when there is none to
    // connect or it cannot be reached (never throws). Empty: the room joins without media.
    ConnectMedia connectMedia{};
    // This computer's capture-device reporter for a joined meeting; empty or null: none.
    std::function<std::unique_ptr<MeetingDeviceReporter>()> makeDeviceReporter{};
    // Makes the chosen microphone the system's capture default; never fails.
    std::function<QCoro::Task<void>()> applyMicInput{};
    // Publishes a capture device of this computer into the connected media room (throws when it
    // cannot), and takes it out again. Empty: this computer's sources cannot be published.
    std::function<QCoro::Task<void>(std::shared_ptr<engine::media::MediaRoom>, CameraPlayItem)>
        startMonitorTrack{};
    std::function<QCoro::Task<void>(qint64 channelId)> stopMonitorTrack{};

    qint64 userId() const { return currentUserId ? currentUserId() : 0; }
};

// The run's environment: the system clock, the user of authProvider and the device settings.
extern const engine::Provider<MeetingRoomEnvironment> meetingRoomEnvironmentProvider;

}  // namespace app
