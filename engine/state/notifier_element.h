/*
 * Builds a notifier through the factory, passes its state changes on to dependents and listeners,
 * and carries the last state across a rebuild. For a rebuild, releaseValue() saves the old
 * snapshot, createValue() makes the next notifier, and valueReplaced() compares the two, in that
 * order. Listeners sit in the element's own list, so they outlast each notifier.
 */
#pragma once

#include "engine/state/listener_list.h"
#include "engine/state/provider_element.h"
#include "engine/state/state_notifier.h"

#include <QtGlobal>

#include <concepts>
#include <functional>
#include <memory>

namespace engine::detail {

// A provider of a StateNotifier. Its listeners follow the provider rather than one notifier: when
// the notifier is replaced they keep listening, and hear (old state, new state) if the two differ.
template <StateNotifierType N>
class NotifierElement final : public ProviderElement {
public:
    using S = typename N::State;
    using StatePtr = std::shared_ptr<const S>;
    using Factory = std::function<std::shared_ptr<N>(Ref&)>;

    NotifierElement(ProviderContainer& container, const ProviderBase& provider, Factory factory)
        : ProviderElement(container, provider), factory_(std::move(factory)) {}

    N& value() const { return *value_; }
    const S& state() const { return value_->state(); }

    Subscription listen(std::function<void(const S&, const S&)> listener) {
        auto removeListener = addListener();
        return listeners_.add(
            [listener = std::move(listener)](const StatePtr& previous, const StatePtr& next) {
                listener(*previous, *next);
            },
            std::move(removeListener));
    }

private:
    static bool sameState(const StatePtr& a, const StatePtr& b) {
        // A shared snapshot needs no comparison; without operator== on S, two different snapshots
        // count as a change.
        if (a == b) return true;
        if constexpr (std::equality_comparable<S>) {
            return *a == *b;
        } else {
            return false;
        }
    }

    void createValue(Ref& ref) override {
        value_ = factory_(ref);
        Q_ASSERT_X(value_, "Provider", "a notifier provider factory returned null");
        forward_ = value_->listenSnapshots([this](const StatePtr& previous, const StatePtr& next) {
            invalidateDependents(OnStateChange);
            listeners_.notify(previous, next);
        });
    }

    void releaseValue() override {
        // Cancelled first, since the callback captures this element and the old notifier may live
        // on through other shared pointers.
        forward_.cancel();
        if (value_) previous_ = value_->stateSnapshot();
        value_.reset();
    }

    void valueReplaced() override {
        // Moving empties previous_, so a saved state is used for one rebuild at most.
        StatePtr previous = std::move(previous_);
        StatePtr next = value_->stateSnapshot();
        // With no saved state, dependents are told of a change but listeners aren't called, having
        // no old state to receive. A rebuild from 1 to 1 gives OnReplace alone; from 1 to 2 it
        // adds OnStateChange and listeners hear (1, 2).
        const bool changed = !previous || !sameState(previous, next);
        invalidateDependents(changed ? (OnReplace | OnStateChange) : OnReplace);
        if (changed && previous) listeners_.notify(previous, next);
    }

    Factory factory_;
    std::shared_ptr<N> value_;
    Subscription forward_;
    StatePtr previous_;  // the old state across a rebuild
    ListenerList<StatePtr, StatePtr> listeners_;
};

}  // namespace engine::detail
