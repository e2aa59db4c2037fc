/*
 * Stop and restart of a microphone track without a device: stop only marks it stopped, while
 * restart first asks the hub for a failure set for its device id and throws it as a MediaError.
 */
#include "engine/media/fake/fake_local_audio_track.h"

#include "engine/media/fake/fake_media_hub.h"
#include "engine/media/media_error.h"

namespace engine::media {

FakeLocalAudioTrack::FakeLocalAudioTrack(FakeMediaHub* hub, TrackSource source, AudioCaptureOptions options)
    : LocalAudioTrack(source, std::move(options)), hub_(hub) {}

QCoro::Task<void> FakeLocalAudioTrack::stop() {
    setStopped(true);
    co_return;
}

QCoro::Task<void> FakeLocalAudioTrack::restart() {
    if (hub_) {
        const QString error = hub_->captureFailure(captureOptions().deviceId);
        if (!error.isEmpty()) throw MediaError(error);
    }
    setStopped(false);
    co_return;
}

}  // namespace engine::media
