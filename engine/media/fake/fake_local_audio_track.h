/*
 * A local audio track that keeps its hub in a QPointer, which turns null when the hub is
 * destroyed, so the track can outlive it.
 */
#pragma once

#include "engine/media/local_audio_track.h"

#include <QPointer>

namespace engine::media {

class FakeMediaHub;

class FakeLocalAudioTrack final : public LocalAudioTrack {
public:
    FakeLocalAudioTrack(FakeMediaHub* hub, TrackSource source, AudioCaptureOptions options);

    QCoro::Task<void> stop() override;
    QCoro::Task<void> restart() override;

private:
    QPointer<FakeMediaHub> hub_;
};

}  // namespace engine::media
