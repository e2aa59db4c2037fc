#pragma once

#include "engine/state/providers.h"

#include <QCoreApplication>

#include <memory>
#include <string>
#include <vector>

namespace state_fixtures {

struct Counter {
    int value = 0;
    bool operator==(const Counter&) const = default;
};

class CounterNotifier : public engine::StateNotifier<Counter> {
public:
    explicit CounterNotifier(int start = 0) : StateNotifier(Counter{start}) {}
    void set(int value) { setState(Counter{value}); }
};

// Writes its construction and destruction to a log.
class Tracked {
public:
    Tracked(std::vector<std::string>& log, std::string name, int value = 0)
        : log_(log), name_(std::move(name)), value_(value) {
        log_.push_back("+" + name_);
    }
    ~Tracked() { log_.push_back("-" + name_); }
    int value() const { return value_; }

private:
    std::vector<std::string>& log_;
    std::string name_;
    int value_;
};

// A counter notifier that logs its construction and destruction.
class TrackedCounter : public CounterNotifier {
public:
    TrackedCounter(std::vector<std::string>& log, std::string name)
        : tracked_(log, std::move(name)) {}

private:
    Tracked tracked_;
};

// Lets queued provider work (rebuilds, auto-dispose checks) run.
inline void nextTurn() { QCoreApplication::processEvents(); }

}  // namespace state_fixtures
