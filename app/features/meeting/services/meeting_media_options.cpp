/*
 * Fills the engine's capture and publish options for a meeting's video, its screen share and its
 * monitor devices. The functions keep no state: each call builds a fresh value from the header's
 * constants and its arguments. The monitor publish options take their track names from the two
 * name builders, and parseUserIdFromIdentity() separately reads a user id back out of an identity.
 */
#include "features/meeting/services/meeting_media_options.h"

namespace app::meeting_media {

using namespace engine::media;

VideoPublishOptions videoPublishOptions() {
    VideoPublishOptions options;
    options.codec = VideoCodec::VP8;
    options.simulcast = true;
    options.simulcastLayers = {};
    options.screenShareSimulcastLayers = {};
    // The capturer is asked for up to 800'000, so this lower 700'000 is the bound on what is sent.
    options.screenShareEncoding =
        VideoEncoding{.maxBitrate = kScreenShareMaxBitrate, .maxFramerate = kScreenShareMaxFramerate};
    options.backupCodec = BackupCodec{.enabled = true, .codec = VideoCodec::VP8, .simulcast = true};
    return options;
}

RoomOptions roomOptions(RoomOptions base) {
    // Replaces the video publishing of base as a whole; its other settings stay as they were.
    base.defaultVideoPublishOptions = videoPublishOptions();
    return base;
}

engine::media::ScreenShareCaptureOptions screenShareCaptureOptions(const QString& sourceId) {
    return engine::media::ScreenShareCaptureOptions{
        .sourceId = sourceId,
        .format = {kScreenCaptureWidth, kScreenCaptureHeight, kScreenCaptureFrameRate},
        .maxBitrate = kScreenCaptureMaxBitrate};
}

CameraCaptureOptions monitorCameraOptions(const QString& deviceId) {
    return CameraCaptureOptions{.deviceId = deviceId,
                                .format = {kMonitorWidth, kMonitorHeight, kMonitorFrameRate},
                                .maxBitrate = kMonitorMaxBitrate};
}

VideoPublishOptions monitorVideoPublishOptions(qint64 channelId, const QString& deviceId) {
    VideoPublishOptions options;
    options.name = monitorVideoName(channelId, deviceId);
    options.codec = VideoCodec::VP8;
    options.simulcast = true;
    options.backupCodec = BackupCodec{.enabled = true, .codec = VideoCodec::VP8, .simulcast = true};
    return options;
}

AudioCaptureOptions monitorAudioOptions() {
    return AudioCaptureOptions{.deviceId = {},
                               .echoCancellation = false,
                               .noiseSuppression = false,
                               .autoGainControl = false,
                               .highPassFilter = false,
                               .typingNoiseDetection = true};
}

// The device id only goes into the track name; it does not choose the input that is captured.
AudioPublishOptions monitorAudioPublishOptions(qint64 channelId, const QString& deviceId) {
    return AudioPublishOptions{
        .name = monitorAudioName(channelId, deviceId), .dtx = true, .red = true};
}

// Channel 3 and device "cam0" give "monitor_source_ch_3_cam0".
QString monitorVideoName(qint64 channelId, const QString& deviceId) {
    return QLatin1String(kMonitorVideoPrefix) + QString::number(channelId) + QLatin1Char('_') +
           deviceId;
}

// The audio prefix does not begin with the video prefix, so a prefix test can tell the two kinds
// of track apart.
QString monitorAudioName(qint64 channelId, const QString& deviceId) {
    return QLatin1String(kMonitorAudioPrefix) + QString::number(channelId) + QLatin1Char('_') +
           deviceId;
}

std::optional<qint64> parseUserIdFromIdentity(const QString& identity) {
    QString rest = identity;
    // The 2 is the length of kIdentityPrefix and must change with it. "u-42" leaves "42"; a bare
    // "u-" leaves an empty text, which fails to parse, as does a number too large for qint64.
    if (rest.startsWith(QLatin1String(kIdentityPrefix))) rest = rest.mid(2);
    bool ok = false;
    const qint64 id = rest.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return id;
}

}  // namespace app::meeting_media
