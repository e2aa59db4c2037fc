/*
 * Carries mute changes and the choice of simulcast layers for one published local track down to
 * libwebrtc. Muting and unmuting share applyMute, which switches the track, records the state and
 * then has the room announce it. Layer changes go through the RTP sender alone and leave the mute
 * state as it is.
 */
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
    // The state is recorded even without a connected room; in that case nothing is announced.
    setMutedState(muted);
    if (room_ && room_->isConnected() && room_->localParticipant()) {
        room_->announceLocalMute(room_->localParticipant()->publication(sid()), muted);
    }
}

void LiveKitLocalTrackPublication::setReceivedQualities(const QList<VideoQuality>& received) {
    if (kind() != TrackKind::Video || !sender_) return;
    auto qualityOfRid = [](const std::string& rid) {
        if (rid == "q") return VideoQuality::Low;
        if (rid == "h") return VideoQuality::Medium;
        return VideoQuality::High;
    };
    // libwebrtc accepts only parameters just read from the same sender, so they are read, edited
    // and written back in one go.
    webrtc::RtpParameters params = sender_->GetParameters();
    bool changed = false;
    for (auto& encoding : params.encodings) {
        // With Low and Medium received, q and h stay active and f is switched off; an empty list
        // switches off every encoding.
        const bool active = encoding.rid.empty() ? !received.isEmpty() : received.contains(qualityOfRid(encoding.rid));
        changed = changed || encoding.active != active;
        encoding.active = active;
    }
    if (!changed) return;
    if (const auto result = sender_->SetParameters(params); !result.ok())
        qWarning("[LiveKit] cannot change the sent layers of %s: %s", qPrintable(sid()), result.message());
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
