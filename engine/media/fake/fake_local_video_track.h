#pragma once

#include "engine/media/local_video_track.h"

#include <QColor>
#include <QPointer>

namespace engine::media {

class FakeMediaHub;

// A local video track of the fake hub; a test feeds it pictures with pushFrame.
class FakeLocalVideoTrack final : public LocalVideoTrack {
public:
    FakeLocalVideoTrack(FakeMediaHub* hub, TrackSource source, QString deviceId, VideoCaptureFormat format);

    QCoro::Task<void> stop() override;
    QCoro::Task<void> restart() override;

    // Shows the frame here and sends it to every subscriber (scaled to the layer it receives);
    // dropped while the track is stopped or muted.
    void pushFrame(const VideoFrame& frame);
    // A frame of the capture size in one colour.
    void pushColorFrame(const QColor& color);

private:
    QPointer<FakeMediaHub> hub_;
};

}  // namespace engine::media
