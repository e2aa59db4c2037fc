#pragma once

#include "engine/media/video_track.h"

namespace engine::media {

// What a subscriber of the fake hub receives; the hub feeds its frames.
class FakeRemoteVideoTrack final : public VideoTrack {
public:
    explicit FakeRemoteVideoTrack(TrackSource source) : VideoTrack(source, false) {}
};

}  // namespace engine::media
