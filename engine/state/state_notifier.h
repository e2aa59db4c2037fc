#pragma once

#include "engine/state/listener_list.h"
#include "engine/state/subscription.h"

#include <QThread>
#include <QtGlobal>

#include <concepts>
#include <functional>
#include <memory>

namespace engine {

// Holds an immutable state record that is replaced as a whole (copy with changes, then setState).
//
// Delivery rule: setState() replaces the state at once, so state() always returns the newest value.
// Listeners are then called with (previous, next). If a listener calls setState() again, that change
// is queued and delivered after every listener has seen the current one, so each listener observes
// the transitions one by one and in order (a->b, then b->c), never a nested or reordered call.
// States that compare equal (when S has operator==) are not stored and not announced.
template <class S>
class StateNotifier {
public:
    using State = S;
    using StatePtr = std::shared_ptr<const S>;
    using Listener = std::function<void(const S& previous, const S& next)>;

    explicit StateNotifier(S initial) : state_(std::make_shared<const S>(std::move(initial))) {}
    virtual ~StateNotifier() = default;
    StateNotifier(const StateNotifier&) = delete;
    StateNotifier& operator=(const StateNotifier&) = delete;

    const S& state() const { return *state_; }
    // The current state as a shared snapshot that stays valid after later changes.
    StatePtr stateSnapshot() const { return state_; }

    Subscription listen(Listener listener) {
        return listeners_.add(
            [listener = std::move(listener)](const StatePtr& previous, const StatePtr& next) {
                listener(*previous, *next);
            });
    }
    // Same as listen(), with snapshots the listener may keep.
    Subscription listenSnapshots(std::function<void(const StatePtr&, const StatePtr&)> listener) {
        return listeners_.add(std::move(listener));
    }

protected:
    void setState(S next) {
        Q_ASSERT_X(QThread::currentThread() == thread_, "StateNotifier::setState",
                   "state is owned by the thread that created the notifier");
        if constexpr (std::equality_comparable<S>) {
            if (next == *state_) return;
        }
        StatePtr previous = std::exchange(state_, std::make_shared<const S>(std::move(next)));
        listeners_.notify(std::move(previous), state_);
    }

private:
    StatePtr state_;
    detail::ListenerList<StatePtr, StatePtr> listeners_;
    QThread* thread_ = QThread::currentThread();
};

// A type that derives from StateNotifier<T::State>.
template <class T>
concept StateNotifierType =
    requires { typename T::State; } && std::derived_from<T, StateNotifier<typename T::State>>;

}  // namespace engine
