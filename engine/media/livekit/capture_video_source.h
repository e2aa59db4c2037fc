#pragma once

#include <media/base/adapted_video_track_source.h>

namespace engine::media {

// The libwebrtc video source that a capturer feeds, from any thread; the encoder's wishes
// (resolution, frame rate) are applied here by libwebrtc's adapter.
class CaptureVideoSource : public rtc::AdaptedVideoTrackSource {
public:
    explicit CaptureVideoSource(bool screencast) : screencast_(screencast) {}

    // Also puts the calling thread under the ordinary scheduler (useOrdinaryScheduling).
    void deliver(const webrtc::VideoFrame& frame);

    // VideoTrackSourceInterface
    SourceState state() const override { return kLive; }
    bool remote() const override { return false; }
    bool is_screencast() const override { return screencast_; }
    absl::optional<bool> needs_denoising() const override { return false; }

private:
    const bool screencast_;
};

}  // namespace engine::media
