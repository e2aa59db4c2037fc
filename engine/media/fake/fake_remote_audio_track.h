/*
 * Passes the source and a fixed false to AudioTrack, adding no behaviour.
 */
#pragma once

#include "engine/media/audio_track.h"

namespace engine::media {

class FakeRemoteAudioTrack final : public AudioTrack {
public:
    explicit FakeRemoteAudioTrack(TrackSource source) : AudioTrack(source, false) {}
};

}  // namespace engine::media
