/*
 * A camera or screen track whose pictures are pushed in by hand rather than captured. pushFrame
 * drops a frame while stopped or muted, delivers it locally, then passes it to the hub once the
 * track has a sid, which publishing assigns. restart throws before clearing the stopped state if
 * the hub reports a failure for its device.
 */
#include "engine/media/fake/fake_local_video_track.h"

#include "engine/media/fake/fake_media_hub.h"
#include "engine/media/media_error.h"

namespace engine::media {

FakeLocalVideoTrack::FakeLocalVideoTrack(FakeMediaHub* hub, TrackSource source, QString deviceId,
                                         VideoCaptureFormat format)
    : LocalVideoTrack(source, std::move(deviceId), format), hub_(hub) {}

QCoro::Task<void> FakeLocalVideoTrack::stop() {
    setStopped(true);
    co_return;
}

QCoro::Task<void> FakeLocalVideoTrack::restart() {
    if (hub_) {
        const QString error = hub_->captureFailure(deviceId());
        if (!error.isEmpty()) throw MediaError(error);
    }
    setStopped(false);
    co_return;
}

void FakeLocalVideoTrack::pushFrame(const VideoFrame& frame) {
    if (isStopped() || isMuted()) return;
    deliverFrame(frame);
    if (hub_ && !sid().isEmpty()) hub_->forwardFrame(sid(), frame);
}

void FakeLocalVideoTrack::pushColorFrame(const QColor& color) {
    QImage image(captureFormat().width, captureFormat().height, QImage::Format_RGB32);
    image.fill(color);
    pushFrame(VideoFrame(image, 0));
}

}  // namespace engine::media
