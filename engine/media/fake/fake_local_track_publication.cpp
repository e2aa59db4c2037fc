/*
 * Mute and unmute go through the hub while the room is connected, so the other members learn of
 * the change; otherwise only this publication's own state is set.
 */
#include "engine/media/fake/fake_local_track_publication.h"

#include "engine/media/fake/fake_media_hub.h"
#include "engine/media/fake/fake_media_room.h"

namespace engine::media {

QCoro::Task<void> FakeLocalTrackPublication::mute() {
    if (room_ && room_->hub() && room_->isConnected()) room_->hub()->setMuted(room_, sid(), true);
    else setMutedState(true);
    co_return;
}

QCoro::Task<void> FakeLocalTrackPublication::unmute() {
    if (room_ && room_->hub() && room_->isConnected()) room_->hub()->setMuted(room_, sid(), false);
    else setMutedState(false);
    co_return;
}

}  // namespace engine::media
