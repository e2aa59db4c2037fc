#pragma once

#include <QString>
#include <optional>

#include "engine/media/capture_options.h"
#include "engine/media/publish_options.h"
#include "engine/media/room_options.h"

namespace app {

// How a meeting publishes into its media room.
namespace meeting_media {

inline constexpr int kScreenShareMaxFramerate = 5;
inline constexpr int kScreenShareMaxBitrate = 700'000;
// What the screen capturer is asked for; the publishing above bounds what is sent.
inline constexpr int kScreenCaptureWidth = 1280;
inline constexpr int kScreenCaptureHeight = 720;
inline constexpr int kScreenCaptureFrameRate = 5;
inline constexpr int kScreenCaptureMaxBitrate = 800'000;
inline constexpr int kMonitorWidth = 1280;
inline constexpr int kMonitorHeight = 720;
inline constexpr int kMonitorFrameRate = 30;
inline constexpr int kMonitorMaxBitrate = 1'700'000;
inline constexpr auto kMonitorVideoPrefix = "monitor_source_ch_";
inline constexpr auto kMonitorAudioPrefix = "monitor_source_audio_ch_";
inline constexpr auto kIdentityPrefix = "u-";

// The room's video publishing: VP8 with simulcast and a VP8 backup, screen shares kept light.
engine::media::VideoPublishOptions videoPublishOptions();
// |base| (the device settings' options) with the room's video publishing.
engine::media::RoomOptions roomOptions(engine::media::RoomOptions base);

// The screen share of the desktop source |sourceId|.
engine::media::ScreenShareCaptureOptions screenShareCaptureOptions(const QString& sourceId);

// A capture device of this computer shown in the meeting.
engine::media::CameraCaptureOptions monitorCameraOptions(const QString& deviceId);
engine::media::VideoPublishOptions monitorVideoPublishOptions(qint64 channelId,
                                                              const QString& deviceId);
// Captured from the system's default input, untouched: it is a device's sound, not a voice.
engine::media::AudioCaptureOptions monitorAudioOptions();
engine::media::AudioPublishOptions monitorAudioPublishOptions(qint64 channelId,
                                                              const QString& deviceId);
QString monitorVideoName(qint64 channelId, const QString& deviceId);
QString monitorAudioName(qint64 channelId, const QString& deviceId);

// The user id of a media-room identity: "u-42" and "42" give 42; anything else none.
std::optional<qint64> parseUserIdFromIdentity(const QString& identity);

}  // namespace meeting_media

}  // namespace app
