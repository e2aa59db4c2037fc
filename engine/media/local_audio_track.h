#pragma once

#include "engine/media/audio_track.h"
#include "engine/media/capture_options.h"

#include <QCoroTask>

namespace engine::media {

// Sound captured on this computer, with the processing its options ask for.
class LocalAudioTrack : public AudioTrack {
public:
    AudioCaptureOptions captureOptions() const { return options_; }
    bool isStopped() const { return stopped_; }

    virtual QCoro::Task<void> stop() = 0;
    virtual QCoro::Task<void> restart() = 0;

protected:
    LocalAudioTrack(TrackSource source, AudioCaptureOptions options)
        : AudioTrack(source, true), options_(std::move(options)) {}
    void setStopped(bool stopped) { stopped_ = stopped; }

private:
    AudioCaptureOptions options_;
    bool stopped_ = false;
};

}  // namespace engine::media
