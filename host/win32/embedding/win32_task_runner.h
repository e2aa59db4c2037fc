#pragma once

#include <windows.h>

#include <memory>

#include "engine/channels/task_runner.h"

namespace embedding {

// Runs tasks on the thread that created it, through a message-only window: posting (from any
// thread) queues the task and posts a message; the thread's message loop runs the queue in order.
// Tasks still queued when it is destroyed are dropped; later posts do nothing.
class Win32TaskRunner {
public:
    Win32TaskRunner();
    ~Win32TaskRunner();

    Win32TaskRunner(const Win32TaskRunner&) = delete;
    Win32TaskRunner& operator=(const Win32TaskRunner&) = delete;

    // A runner for engine::LocalMessageHub; it stays safe to call after this object is gone.
    engine::TaskRunner runner() const;
    bool isValid() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace embedding
