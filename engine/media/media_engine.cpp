/*
 * Keeps the process-wide engine in one static slot that the static getter and setter share.
 */
#include "engine/media/media_engine.h"

namespace engine::media {

namespace {
// Returned by reference so that setInstance can assign to it; it starts out null.
std::shared_ptr<MediaEngine>& instanceSlot() {
    static std::shared_ptr<MediaEngine> engine;
    return engine;
}
}  // namespace

MediaEngine::MediaEngine(QObject* parent) : QObject(parent) {}

MediaEngine::~MediaEngine() = default;

std::shared_ptr<MediaEngine> MediaEngine::instance() { return instanceSlot(); }

void MediaEngine::setInstance(std::shared_ptr<MediaEngine> engine) { instanceSlot() = std::move(engine); }

}  // namespace engine::media
