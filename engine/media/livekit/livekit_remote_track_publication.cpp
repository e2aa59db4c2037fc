#include "engine/media/livekit/livekit_remote_track_publication.h"

#include "engine/media/livekit/livekit_room.h"

namespace engine::media {

void LiveKitRemoteTrackPublication::setSubscribed(bool subscribed) {
    if (!room_ || !room_->isConnected() || unpublished_) return;
    // Asked once: a track that is wanted but not (or no longer) sent is on its way or gone, and
    // asking again only earns a "not found" for a gone one.
    if (isDesired() == subscribed && (subscribed || !isSubscribed())) return;
    setDesiredState(subscribed);
    livekit::SignalRequest r;
    auto* update = r.mutable_subscription();
    update->add_track_sids(sid().toStdString());
    update->set_subscribe(subscribed);
    auto* tracks = update->add_participant_tracks();
    tracks->set_participant_sid(participantSid_.toStdString());
    tracks->add_track_sids(sid().toStdString());
    room_->sendSignal(r);
}

void LiveKitRemoteTrackPublication::setVideoQuality(VideoQuality quality) {
    if (kind() != TrackKind::Video) return;
    explicitQuality_ = true;
    setQualityState(quality);
    if (room_ && room_->isConnected()) room_->sendTrackSettings(this);
}

}  // namespace engine::media
