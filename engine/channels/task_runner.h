#pragma once

#include <functional>

namespace engine {

// Posts a task to the loop of the thread that owns a messenger; the task runs later, after the
// poster has returned, and tasks run in the order they were posted. The Qt side queues on the
// Qt event loop; the Windows host posts a window message. A runner that may be called from
// other threads must be thread-safe itself.
using TaskRunner = std::function<void(std::function<void()> task)>;

}  // namespace engine
