#pragma once

#include <QDir>
#include <QString>
#include <cerrno>
#include <sched.h>
#include <sys/types.h>
#include <vector>

namespace testing_support {

// Runs this process on the first `count` cores it may use, as on a small machine: every thread it
// has now, and so every thread those start. The old mask comes back with the object.
class CorePinning {
public:
    explicit CorePinning(int count) {
        if (sched_getaffinity(0, sizeof before_, &before_) != 0 || CPU_COUNT(&before_) < count) return;
        cpu_set_t pinned;
        CPU_ZERO(&pinned);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
            if (CPU_ISSET(cpu, &before_)) {
                CPU_SET(cpu, &pinned);
                ++taken;
            }
        }
        pinned_ = apply(pinned);
    }
    ~CorePinning() {
        if (pinned_) apply(before_);
    }
    CorePinning(const CorePinning&) = delete;
    CorePinning& operator=(const CorePinning&) = delete;

    bool pinned() const { return pinned_; }

private:
    static bool apply(const cpu_set_t& set) {
        bool all = true;
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            // A thread may end while the list is walked.
            if (sched_setaffinity(static_cast<pid_t>(task.toInt()), sizeof set, &set) != 0 && errno != ESRCH) all = false;
        }
        return all;
    }

    cpu_set_t before_{};
    bool pinned_ = false;
};

}  // namespace testing_support
