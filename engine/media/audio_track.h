#pragma once

#include "engine/media/media_track.h"

namespace engine::media {

// A track of sound; a remote one plays on the chosen audio output while it is subscribed.
class AudioTrack : public MediaTrack {
protected:
    AudioTrack(TrackSource source, bool local, QString id = {})
        : MediaTrack(TrackKind::Audio, source, local, std::move(id)) {}
};

}  // namespace engine::media
