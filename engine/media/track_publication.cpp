/*
 * Narrows a publication's track to its video or audio type, and passes mute changes on to the
 * track while one is attached.
 */
#include "engine/media/track_publication.h"

#include "engine/media/audio_track.h"
#include "engine/media/video_track.h"

namespace engine::media {

TrackPublication::~TrackPublication() = default;

std::shared_ptr<VideoTrack> TrackPublication::videoTrack() const {
    // The kind the track itself reports decides, not info_.kind; the static cast relies on it.
    if (!track_ || track_->kind() != TrackKind::Video) return nullptr;
    return std::static_pointer_cast<VideoTrack>(track_);
}

std::shared_ptr<AudioTrack> TrackPublication::audioTrack() const {
    if (!track_ || track_->kind() != TrackKind::Audio) return nullptr;
    return std::static_pointer_cast<AudioTrack>(track_);
}

void TrackPublication::setMutedState(bool muted) {
    info_.muted = muted;
    if (track_) track_->setMutedState(muted);
}

}  // namespace engine::media
