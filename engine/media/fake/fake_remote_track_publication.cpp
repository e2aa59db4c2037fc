/*
 * Forwards a subscriber's requests to the hub, naming the track by publisher identity and sid;
 * once the room or its hub is gone they are dropped silently.
 */
#include "engine/media/fake/fake_remote_track_publication.h"

#include "engine/media/fake/fake_media_hub.h"
#include "engine/media/fake/fake_media_room.h"

namespace engine::media {

void FakeRemoteTrackPublication::setSubscribed(bool subscribed) {
    if (room_ && room_->hub()) room_->hub()->setSubscribed(room_, publisher_, sid(), subscribed);
}

void FakeRemoteTrackPublication::setVideoQuality(VideoQuality quality) {
    if (room_ && room_->hub()) room_->hub()->setQuality(room_, publisher_, sid(), quality);
}

}  // namespace engine::media
