#include "engine/media/livekit/livekit_remote_track_publication.h"

#include "engine/media/livekit/livekit_room.h"

namespace engine::media {

void LiveKitRemoteTrackPublication::setSubscribed(bool subscribed) {
    // A track the server no longer has is never asked for again, whoever still holds it.
    if (!room_ || unpublished_) return;
    // A wanted track that is not here (lost with a reconnect, refused, or still on its way) is
    // asked for again, and so is one still here whose last request let it go (the server is about
    // to take it away); the server ignores a request for what it already sends.
    const bool ask = subscribed ? !isSubscribed() || !isDesired() : isDesired() || isSubscribed();
    setDesiredState(subscribed);
    if (ask) room_->sendSubscription(this);
}

void LiveKitRemoteTrackPublication::setVideoQuality(VideoQuality quality) {
    if (kind() != TrackKind::Video) return;
    explicitQuality_ = true;
    setQualityState(quality);
    // A choice made while the room reconnects is told to the session that follows.
    if (room_ && (room_->isConnected() || room_->connectionState() == ConnectionState::Reconnecting))
        room_->sendTrackSettings(this);
}

}  // namespace engine::media
