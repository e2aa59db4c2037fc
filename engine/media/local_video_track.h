#pragma once

#include "engine/media/capture_options.h"
#include "engine/media/video_track.h"

#include <QCoroTask>

namespace engine::media {

// Video captured on this computer: a camera, a screen or a window, or a synthetic source.
class LocalVideoTrack : public VideoTrack {
public:
    // The capture device or desktop source id, and the format asked of it.
    QString deviceId() const { return deviceId_; }
    VideoCaptureFormat captureFormat() const { return format_; }
    bool isStopped() const { return stopped_; }

    // Ends capture; a published track then sends nothing until restart().
    virtual QCoro::Task<void> stop() = 0;
    // Opens the capture device again after stop(); fails when it cannot be opened.
    virtual QCoro::Task<void> restart() = 0;

protected:
    LocalVideoTrack(TrackSource source, QString deviceId, VideoCaptureFormat format)
        : VideoTrack(source, true), deviceId_(std::move(deviceId)), format_(format) {}
    void setStopped(bool stopped) { stopped_ = stopped; }

private:
    QString deviceId_;
    VideoCaptureFormat format_;
    bool stopped_ = false;
};

}  // namespace engine::media
