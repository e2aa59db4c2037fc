#pragma once

#include "engine/media/media_engine.h"

#include <memory>

namespace engine::media {

// Makes an engine the process-wide one for the life of this object, and takes it back before the
// objects it depends on (QApplication, its threads) are gone.
class ScopedMediaEngine {
public:
    explicit ScopedMediaEngine(std::shared_ptr<MediaEngine> engine) { MediaEngine::setInstance(std::move(engine)); }
    ~ScopedMediaEngine() { MediaEngine::setInstance(nullptr); }
    ScopedMediaEngine(const ScopedMediaEngine&) = delete;
    ScopedMediaEngine& operator=(const ScopedMediaEngine&) = delete;
};

}  // namespace engine::media
