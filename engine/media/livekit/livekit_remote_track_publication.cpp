#include "engine/media/livekit/livekit_remote_track_publication.h"

#include "engine/media/livekit/livekit_room.h"

namespace engine::media {

void LiveKitRemoteTrackPublication::setSubscribed(bool subscribed) {
    if (!room_ || !room_->isConnected()) return;
    if (isDesired() == subscribed && isSubscribed() == subscribed) return;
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
