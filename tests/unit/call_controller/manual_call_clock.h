#pragma once

#include <QCoreApplication>
#include <algorithm>
#include <list>

#include "features/call/services/call_clock.h"

namespace testing_support {

// A clock that moves only when the test says so; due timers fire in order of their due time.
class ManualCallClock : public app::CallClock {
public:
    Timer start(std::chrono::milliseconds interval, bool repeating,
                std::function<void()> fire) override {
        auto entry =
            std::make_shared<Entry>(Entry{now_ + interval, interval, repeating, std::move(fire)});
        entries_.push_back(entry);
        return Timer([weak = std::weak_ptr<Entry>(entry)] {
            if (auto e = weak.lock()) e->cancelled = true;
        });
    }

    // Moves the clock on, firing what falls due, with the event loop run after each firing.
    void advance(std::chrono::milliseconds by) {
        const auto until = now_ + by;
        for (;;) {
            std::erase_if(entries_, [](const auto& e) { return e->cancelled; });
            auto next =
                std::min_element(entries_.begin(), entries_.end(),
                                 [](const auto& a, const auto& b) { return a->due < b->due; });
            if (next == entries_.end() || (*next)->due > until) break;
            std::shared_ptr<Entry> e = *next;
            now_ = e->due;
            if (e->repeating)
                e->due += e->interval;
            else
                e->cancelled = true;
            auto fire = e->fire;  // the callback may drop its own timer
            fire();
            QCoreApplication::processEvents();
        }
        now_ = until;
        QCoreApplication::processEvents();
    }

    int pending() const {
        return int(std::count_if(entries_.begin(), entries_.end(),
                                 [](const auto& e) { return !e->cancelled; }));
    }

private:
    struct Entry {
        std::chrono::milliseconds due;
        std::chrono::milliseconds interval;
        bool repeating;
        std::function<void()> fire;
        bool cancelled = false;
    };
    std::chrono::milliseconds now_{0};
    std::list<std::shared_ptr<Entry>> entries_;
};

}  // namespace testing_support
