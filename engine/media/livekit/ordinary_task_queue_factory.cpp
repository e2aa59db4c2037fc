#include "engine/media/livekit/ordinary_task_queue_factory.h"

#include "engine/media/livekit/media_threads.h"

namespace engine::media {

std::unique_ptr<webrtc::TaskQueueBase, webrtc::TaskQueueDeleter> OrdinaryTaskQueueFactory::CreateTaskQueue(
    absl::string_view name, Priority priority) const {
    auto queue = base_->CreateTaskQueue(name, priority);
    // Queued before anything else, so it runs before the queue's first real task.
    if (queue) queue->PostTask([] { useOrdinaryScheduling(); });
    return queue;
}

}  // namespace engine::media
