#pragma once

#include "engine/media/livekit/livekit_engine_options.h"
#include "engine/media/media_engine.h"

#include <memory>

namespace engine::media {

class DeviceChangeWatcher;
class WebRtcContext;

// The media engine of a real meeting: rooms on LiveKit-protocol servers, with libwebrtc for the
// media, V4L2 cameras, X11 screen capture and PulseAudio sound.
class LiveKitMediaEngine final : public MediaEngine {
    Q_OBJECT
public:
    explicit LiveKitMediaEngine(LiveKitEngineOptions options = {}, QObject* parent = nullptr);
    ~LiveKitMediaEngine() override;

    std::shared_ptr<MediaRoom> createRoom(RoomOptions options = {}) override;
    QCoro::Task<std::shared_ptr<LocalVideoTrack>> createCameraTrack(CameraCaptureOptions options) override;
    QCoro::Task<std::shared_ptr<LocalVideoTrack>> createScreenShareTrack(ScreenShareCaptureOptions options) override;
    QCoro::Task<std::shared_ptr<LocalAudioTrack>> createAudioTrack(AudioCaptureOptions options) override;
    QCoro::Task<QList<MediaDevice>> devices() override;
    QCoro::Task<QList<DesktopSource>> desktopSources(QList<DesktopSourceKind> kinds) override;
    QCoro::Task<void> setAudioOutputDevice(QString deviceId) override;
    QString audioOutputDevice() const override;

    const LiveKitEngineOptions& options() const;

    static const QString kSyntheticCameraId;
    static const QString kSyntheticScreenId;

protected:
    // The device watch (a PulseAudio connection and a watch of /dev) starts with the first
    // listener of devicesChanged.
    void connectNotify(const QMetaMethod& signal) override;

private:
    // libwebrtc's threads, factory and sound device start with the first room or track, not with
    // the program: most runs never join a meeting.
    const std::shared_ptr<WebRtcContext>& context() const;

    LiveKitEngineOptions options_;
    mutable std::shared_ptr<WebRtcContext> context_;
    DeviceChangeWatcher* watcher_ = nullptr;
};

}  // namespace engine::media
