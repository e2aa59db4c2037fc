/*
 * Narrows a publication's track to its local audio or video type, checking the kind before an
 * unchecked pointer cast.
 */
#include "engine/media/local_track_publication.h"

#include "engine/media/local_audio_track.h"
#include "engine/media/local_video_track.h"

namespace engine::media {

std::shared_ptr<LocalVideoTrack> LocalTrackPublication::localVideoTrack() const {
    auto t = track();
    if (!t || t->kind() != TrackKind::Video) return nullptr;
    // Nothing checks this cast at run time: a video track held here must be a LocalVideoTrack.
    return std::static_pointer_cast<LocalVideoTrack>(t);
}

std::shared_ptr<LocalAudioTrack> LocalTrackPublication::localAudioTrack() const {
    auto t = track();
    if (!t || t->kind() != TrackKind::Audio) return nullptr;
    return std::static_pointer_cast<LocalAudioTrack>(t);
}

}  // namespace engine::media
