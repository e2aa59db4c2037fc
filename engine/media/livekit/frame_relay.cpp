/*
 * Between construction and destruction this is a sink on the source track. OnFrame stores each
 * picture in a single slot under the mutex and posts at most one delivery at a time, which empties
 * the slot and passes the frame on.
 */
#include "engine/media/livekit/frame_relay.h"

#include "engine/media/livekit/ui_dispatch.h"
#include "engine/media/livekit/webrtc_i420_buffer.h"
#include "engine/media/video_track.h"

namespace engine::media {

namespace {

int degrees(webrtc::VideoRotation rotation) {
    switch (rotation) {
    case webrtc::kVideoRotation_90: return 90;
    case webrtc::kVideoRotation_180: return 180;
    case webrtc::kVideoRotation_270: return 270;
    case webrtc::kVideoRotation_0: break;
    }
    return 0;
}

}  // namespace

FrameRelay::FrameRelay(VideoTrack* target, rtc::scoped_refptr<webrtc::VideoTrackInterface> source)
    : target_(target), source_(std::move(source)), context_(std::make_unique<QObject>()) {
    source_->AddOrUpdateSink(this, rtc::VideoSinkWants());
}

FrameRelay::~FrameRelay() {
    // No frame comes in after RemoveSink returns; queued deliveries die with the context.
    source_->RemoveSink(this);
}

void FrameRelay::OnFrame(const webrtc::VideoFrame& frame) {
    auto buffer = std::make_shared<WebRtcI420Buffer>(frame.video_frame_buffer()->ToI420());
    std::lock_guard lock(mutex_);
    latest_ = VideoFrame(std::move(buffer), frame.timestamp_us(), degrees(frame.rotation()));
    // The delivery already queued will pick up the frame just stored.
    if (posted_) return;
    posted_ = true;
    postTo(context_.get(), [this] {
        VideoFrame next;
        {
            // Taking the frame and clearing posted_ under one lock means a later frame posts
            // again. The lock ends before deliverFrame, so slow drawing does not block OnFrame.
            std::lock_guard lock(mutex_);
            next = std::move(latest_);
            latest_ = {};
            posted_ = false;
        }
        if (!next.isNull()) target_->deliverFrame(next);
    });
}

}  // namespace engine::media
