#pragma once

#include "engine/state/subscription.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

namespace engine::detail {

// An ordered list of listeners with reentrancy-safe delivery:
//  - An event emitted while another is being delivered is queued and delivered after it, to every
//    listener, so each listener sees the events in the order they were emitted.
//  - A listener cancelled during delivery is not called afterwards, even for the event in flight.
//  - A listener added during delivery receives only the events emitted after it was added.
//  - Destroying the list during delivery stops the delivery.
template <class... Args>
class ListenerList {
public:
    using Listener = std::function<void(const Args&...)>;

    ListenerList() = default;
    ListenerList(const ListenerList&) = delete;
    ListenerList& operator=(const ListenerList&) = delete;
    ~ListenerList() {
        core_->alive = false;
        for (auto& entry : core_->entries) entry->active = false;
        core_->entries.clear();
        core_->queue.clear();
    }

    // |onCancel| runs once when the returned subscription is cancelled, unless the list is gone.
    Subscription add(Listener listener, std::function<void()> onCancel = {}) {
        auto entry = std::make_shared<Entry>(Entry{std::move(listener), true});
        core_->entries.push_back(entry);
        std::weak_ptr<Core> weakCore = core_;
        std::weak_ptr<Entry> weakEntry = entry;
        return Subscription([weakCore, weakEntry, onCancel = std::move(onCancel)] {
            auto entry = weakEntry.lock();
            auto core = weakCore.lock();
            if (!entry || !entry->active || !core || !core->alive) return;
            entry->active = false;
            // The entry itself stays alive in any delivery snapshot, so a listener may cancel itself.
            std::erase(core->entries, entry);
            if (onCancel) onCancel();
        });
    }

    void notify(Args... args) {
        std::shared_ptr<Core> core = core_;  // survives the owner being destroyed by a listener
        core->queue.emplace_back(std::move(args)...);
        if (core->delivering) return;
        core->delivering = true;
        while (core->alive && !core->queue.empty()) {
            auto event = std::move(core->queue.front());
            core->queue.pop_front();
            const auto snapshot = core->entries;
            for (const auto& entry : snapshot) {
                if (!core->alive) break;
                if (entry->active) std::apply(entry->listener, event);
            }
        }
        core->delivering = false;
    }

    std::size_t size() const { return core_->entries.size(); }
    bool empty() const { return core_->entries.empty(); }

private:
    struct Entry {
        Listener listener;
        bool active;
    };
    struct Core {
        std::vector<std::shared_ptr<Entry>> entries;
        std::deque<std::tuple<Args...>> queue;
        bool delivering = false;
        bool alive = true;
    };
    std::shared_ptr<Core> core_ = std::make_shared<Core>();
};

}  // namespace engine::detail
