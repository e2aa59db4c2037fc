#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

#include "engine/channels/task_runner.h"

namespace testing_support {

// A TaskRunner whose tasks run only when the test drains the queue, so a test sees exactly
// what happens inside a call and what happens later.
class ManualTaskRunner {
public:
    engine::TaskRunner runner() {
        return [queue = queue_](std::function<void()> task) { queue->push_back(std::move(task)); };
    }

    size_t pending() const { return queue_->size(); }

    // Runs tasks, including those posted meanwhile, until none is left; returns how many ran.
    size_t runAll() {
        size_t ran = 0;
        while (!queue_->empty() && ran < kMaxTasks) {
            auto task = std::move(queue_->front());
            queue_->pop_front();
            task();
            ++ran;
        }
        return ran;
    }

private:
    // Stops a test whose tasks keep posting tasks forever.
    static constexpr size_t kMaxTasks = 100000;

    std::shared_ptr<std::deque<std::function<void()>>> queue_ =
        std::make_shared<std::deque<std::function<void()>>>();
};

}  // namespace testing_support
