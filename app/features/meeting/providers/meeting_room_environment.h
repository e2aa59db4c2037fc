#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

#include "engine/state/provider.h"
#include "features/meeting/models/camera_play_item.h"
#include "features/meeting/providers/meeting_device_reporter.h"
#include "engine/media/room_options.h"
#include "features/meeting/providers/room_clock.h"
#include "features/meeting/services/monitor_input_guard.h"

namespace engine {
class PreferenceStore;
}

namespace engine::media {
class MediaEngine;
class MediaRoom;
}

namespace app {

// What a meeting room reaches besides the server and the socket. Every member has a default for
// the run; tests put in their own.
struct MeetingRoomEnvironment {
    std::shared_ptr<RoomClock> clock = RoomClock::system();
    // The signed-in user's id; 0 without one.
    std::function<qint64()> currentUserId{};
    // The media engine that makes the meeting's media room and the tracks of this computer's
    // capture sources; null: the room joins without media.
    std::function<std::shared_ptr<engine::media::MediaEngine>()> mediaEngine{};
    // The device settings' room options, which the room adds its video publishing to.
    std::function<engine::media::RoomOptions()> baseRoomOptions{};
    // The address rule of the media room (normalizeMediaRoomAddress in the run).
    std::function<QString(QString)> normalizeMediaAddress{};
    // This computer's capture-device reporter for a joined meeting; empty or null: none.
    std::function<std::unique_ptr<MeetingDeviceReporter>()> makeDeviceReporter{};
    // Makes the chosen microphone the system's capture default; never fails.
    std::function<QCoro::Task<void>()> applyMicInput{};
    // The host's default capture endpoint, switched while monitor audio is published, and the
    // store that remembers what it was.
    MonitorInputGuard::Endpoints audioEndpoints{};
    std::shared_ptr<engine::PreferenceStore> preferences{};

    qint64 userId() const { return currentUserId ? currentUserId() : 0; }
};

// The host's audio endpoints through WindowsAudioDevices.
MonitorInputGuard::Endpoints systemAudioEndpoints();

// The run's environment: the system clock, the user of authProvider and the device settings.
extern const engine::Provider<MeetingRoomEnvironment> meetingRoomEnvironmentProvider;

}  // namespace app
