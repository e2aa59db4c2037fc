/*
 * Hands a received track's frames to its sinks through a FrameRelay that lives while the sink
 * count is above zero, and tells the handler, if set, of each sink change.
 */
#include "engine/media/livekit/livekit_remote_video_track.h"

#include "engine/media/livekit/frame_relay.h"

namespace engine::media {

LiveKitRemoteVideoTrack::LiveKitRemoteVideoTrack(TrackSource source, rtc::scoped_refptr<webrtc::VideoTrackInterface> track)
    : VideoTrack(source, false), track_(std::move(track)) {}

LiveKitRemoteVideoTrack::~LiveKitRemoteVideoTrack() { relay_.reset(); }

void LiveKitRemoteVideoTrack::sinksChanged() {
    if (sinkCount() > 0 && !relay_) relay_ = std::make_unique<FrameRelay>(this, track_);
    else if (sinkCount() == 0) relay_.reset();
    if (viewsChanged_) viewsChanged_();
}

}  // namespace engine::media
