#include "engine/media/livekit/livekit_local_track_publication.h"

#include "engine/media/livekit/livekit_local_audio_track.h"
#include "engine/media/livekit/livekit_local_video_track.h"
#include "engine/media/livekit/livekit_room.h"

namespace engine::media {

void LiveKitLocalTrackPublication::applyMute(bool muted) {
    if (isMuted() == muted) return;
    if (auto t = track()) {
        if (t->kind() == TrackKind::Video) std::static_pointer_cast<LiveKitLocalVideoTrack>(t)->setEnabled(!muted);
        else std::static_pointer_cast<LiveKitLocalAudioTrack>(t)->setEnabled(!muted);
    }
    setMutedState(muted);
    if (room_ && room_->isConnected() && room_->localParticipant()) {
        room_->announceLocalMute(room_->localParticipant()->publication(sid()), muted);
    }
}

QCoro::Task<void> LiveKitLocalTrackPublication::mute() {
    applyMute(true);
    co_return;
}

QCoro::Task<void> LiveKitLocalTrackPublication::unmute() {
    applyMute(false);
    co_return;
}

}  // namespace engine::media
