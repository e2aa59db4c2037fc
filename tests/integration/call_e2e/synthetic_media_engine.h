#pragma once

#include <memory>

#include "engine/media/livekit/livekit_media_engine.h"
#include "engine/media/scoped_media_engine.h"

namespace app::testing_media {

// The media engine of the test clients: loopback only, a synthetic camera and tone, no playback,
// and no CPU adaptation (a loaded test machine would otherwise lower what is sent).
inline engine::media::LiveKitEngineOptions syntheticEngineOptions() {
    engine::media::LiveKitEngineOptions options;
    options.loopbackOnly = true;
    options.syntheticVideo = true;
    options.audioInput = engine::media::LiveKitEngineOptions::AudioInput::SyntheticTone;
    options.playAudio = false;
    options.cpuAdaptation = false;
    return options;
}

// The same engine installed for the whole client while the result lives.
inline std::unique_ptr<engine::media::ScopedMediaEngine> syntheticMediaEngine() {
    return std::make_unique<engine::media::ScopedMediaEngine>(
        std::make_shared<engine::media::LiveKitMediaEngine>(syntheticEngineOptions()));
}

}  // namespace app::testing_media
