#pragma once

#include "engine/media/video_track.h"

#include <api/media_stream_interface.h>

#include <functional>
#include <memory>

namespace engine::media {

class FrameRelay;

// A received video track; decoded frames reach our sinks while there are any.
class LiveKitRemoteVideoTrack final : public VideoTrack {
public:
    LiveKitRemoteVideoTrack(TrackSource source, rtc::scoped_refptr<webrtc::VideoTrackInterface> track);
    ~LiveKitRemoteVideoTrack() override;

    // Told when the views that show the track change, for adaptive stream.
    void setViewsChangedHandler(std::function<void()> handler) { viewsChanged_ = std::move(handler); }

protected:
    void sinksChanged() override;

private:
    rtc::scoped_refptr<webrtc::VideoTrackInterface> track_;
    std::unique_ptr<FrameRelay> relay_;
    std::function<void()> viewsChanged_;
};

}  // namespace engine::media
