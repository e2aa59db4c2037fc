#pragma once

#include "engine/media/capture_options.h"
#include "engine/media/desktop_source.h"
#include "engine/media/media_device.h"
#include "engine/media/room_options.h"

#include <QCoroTask>
#include <QObject>
#include <memory>

namespace engine::media {

class MediaRoom;
class LocalVideoTrack;
class LocalAudioTrack;

// The media client of the process: makes rooms and local tracks, lists devices and desktop
// sources, and plays remote sound on the chosen output. Lives on the UI thread.
class MediaEngine : public QObject {
    Q_OBJECT
public:
    ~MediaEngine() override;

    virtual std::shared_ptr<MediaRoom> createRoom(RoomOptions options = {}) = 0;

    // Local tracks not yet published (a preview, or a track to publish under a name).
    // Fail with MediaError when the device cannot be opened.
    virtual QCoro::Task<std::shared_ptr<LocalVideoTrack>> createCameraTrack(CameraCaptureOptions options) = 0;
    virtual QCoro::Task<std::shared_ptr<LocalVideoTrack>> createScreenShareTrack(ScreenShareCaptureOptions options) = 0;
    virtual QCoro::Task<std::shared_ptr<LocalAudioTrack>> createAudioTrack(AudioCaptureOptions options) = 0;

    // Cameras, microphones and speakers; an empty list when none can be listed.
    virtual QCoro::Task<QList<MediaDevice>> devices() = 0;
    virtual QCoro::Task<QList<DesktopSource>> desktopSources(QList<DesktopSourceKind> kinds) = 0;

    // Where remote sound plays; an empty id is the system's default output.
    virtual QCoro::Task<void> setAudioOutputDevice(QString deviceId) = 0;
    virtual QString audioOutputDevice() const = 0;

    // The process-wide engine that the meeting and call code use; set once at start-up (tests set
    // a fake one). Null until set.
    static std::shared_ptr<MediaEngine> instance();
    static void setInstance(std::shared_ptr<MediaEngine> engine);

signals:
    // A device was plugged in or removed.
    void devicesChanged();

protected:
    explicit MediaEngine(QObject* parent = nullptr);
};

}  // namespace engine::media
