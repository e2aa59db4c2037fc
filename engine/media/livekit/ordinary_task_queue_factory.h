#pragma once

#include <api/task_queue/task_queue_factory.h>

#include <memory>

namespace engine::media {

// libwebrtc's task queues (encoders, decoders, pacers, audio), each on an ordinary thread: the
// first task of every queue leaves the real-time policy that libwebrtc gives its threads. The
// encoder's own worker threads are started from its queue and inherit the ordinary policy.
class OrdinaryTaskQueueFactory : public webrtc::TaskQueueFactory {
public:
    explicit OrdinaryTaskQueueFactory(std::unique_ptr<webrtc::TaskQueueFactory> base) : base_(std::move(base)) {}

    std::unique_ptr<webrtc::TaskQueueBase, webrtc::TaskQueueDeleter> CreateTaskQueue(
        absl::string_view name, Priority priority) const override;

private:
    std::unique_ptr<webrtc::TaskQueueFactory> base_;
};

}  // namespace engine::media
