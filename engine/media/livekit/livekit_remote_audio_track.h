#pragma once

#include "engine/media/audio_track.h"

#include <api/media_stream_interface.h>

namespace engine::media {

// A received audio track; libwebrtc mixes it into the playout while it is subscribed.
class LiveKitRemoteAudioTrack final : public AudioTrack {
public:
    LiveKitRemoteAudioTrack(TrackSource source, rtc::scoped_refptr<webrtc::AudioTrackInterface> track)
        : AudioTrack(source, false), track_(std::move(track)) {}

private:
    rtc::scoped_refptr<webrtc::AudioTrackInterface> track_;
};

}  // namespace engine::media
