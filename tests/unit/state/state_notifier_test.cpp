/*
 * Tests engine::StateNotifier by itself, without providers or a container. Each test registers
 * listeners, calls set() and compares what was heard, and delivery has finished by the time set()
 * returns. The later tests change things from inside a listener: they cancel, add, set a new state
 * or destroy the notifier. The Subscription objects returned by listen() decide how long each
 * listener lives, so they are kept in named variables even where they are not used again.
 */
#include "engine/state/state_notifier.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace state_notifier_test {

struct Counter {
    int value = 0;
    // Used by the notifier to decide whether a new state is a change; setting an equal one makes
    // no call.
    bool operator==(const Counter&) const = default;
};

class CounterNotifier : public engine::StateNotifier<Counter> {
public:
    // Starts at 0, so a first set(0) changes nothing while set(1) is announced as 0 to 1.
    CounterNotifier() : StateNotifier(Counter{}) {}
    void set(int value) { setState(Counter{value}); }
};

// No operator==: every setState is a change.
struct Opaque {
    int value = 0;
};

class OpaqueNotifier : public engine::StateNotifier<Opaque> {
public:
    OpaqueNotifier() : StateNotifier(Opaque{}) {}
    void set(int value) { setState(Opaque{value}); }
};

using Transition = std::pair<int, int>;

TEST(StateNotifierTest, ListenersReceivePreviousAndNextState) {
    CounterNotifier notifier;
    std::vector<Transition> seen;
    auto subscription = notifier.listen([&](const Counter& prev, const Counter& next) {
        EXPECT_EQ(notifier.state().value, next.value);  // state is already replaced
        seen.emplace_back(prev.value, next.value);
    });

    notifier.set(1);
    notifier.set(5);

    EXPECT_EQ(seen, (std::vector<Transition>{{0, 1}, {1, 5}}));
}

TEST(StateNotifierTest, EqualStateIsNotAnnouncedUnlessStateHasNoEquality) {
    CounterNotifier counter;
    int counterCalls = 0;
    auto s1 = counter.listen([&](const Counter&, const Counter&) { ++counterCalls; });
    // Equal to the starting state and therefore silent. Of the three calls only the first set(2)
    // is a change, which gives a count of 1.
    counter.set(0);
    counter.set(2);
    counter.set(2);
    EXPECT_EQ(counterCalls, 1);

    OpaqueNotifier opaque;
    int opaqueCalls = 0;
    auto s2 = opaque.listen([&](const Opaque&, const Opaque&) { ++opaqueCalls; });
    // Announced both times although the value stays 0, because without operator== the states
    // cannot be compared.
    opaque.set(0);
    opaque.set(0);
    EXPECT_EQ(opaqueCalls, 2);
}

TEST(StateNotifierTest, SubscriptionEndsWhenCancelledDestroyedOrReassigned) {
    CounterNotifier notifier;
    int calls = 0;
    // Shared by the four registrations below, so after one set() the number of calls equals the
    // number of listeners still alive.
    auto count = [&](const Counter&, const Counter&) { ++calls; };

    engine::Subscription cancelled = notifier.listen(count);
    cancelled.cancel();
    cancelled.cancel();  // idempotent
    { auto scoped = notifier.listen(count); }
    engine::Subscription reassigned = notifier.listen(count);
    // Assigning over a live subscription ends the listening it held.
    reassigned = engine::Subscription();
    engine::Subscription moved = notifier.listen(count);
    // Moving hands the registration over without ending it: the target stays active and the source
    // becomes inactive.
    engine::Subscription target = std::move(moved);

    notifier.set(1);

    EXPECT_EQ(calls, 1);  // only |target|
    EXPECT_TRUE(target.isActive());
    EXPECT_FALSE(moved.isActive());
}

TEST(StateNotifierTest, ListenersMayCancelThemselvesOrOthersDuringDelivery) {
    CounterNotifier notifier;
    std::vector<std::string> calls;
    // Declared before the listeners because the first one captures these variables by reference
    // and cancels through them.
    engine::Subscription first, second, third;
    first = notifier.listen([&](const Counter&, const Counter&) {
        calls.push_back("first");
        first.cancel();   // itself
        third.cancel();   // one not yet called for this change
    });
    second = notifier.listen([&](const Counter&, const Counter&) { calls.push_back("second"); });
    third = notifier.listen([&](const Counter&, const Counter&) { calls.push_back("third"); });

    notifier.set(1);
    notifier.set(2);

    // First hears only change 1. Third is cancelled before its turn in that same change and hears
    // nothing. Second hears both.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "second"}));
}

TEST(StateNotifierTest, StateSetByListenerIsDeliveredAfterTheCurrentChangeInOrder) {
    CounterNotifier notifier;
    std::vector<std::string> log;
    auto a = notifier.listen([&](const Counter& prev, const Counter& next) {
        log.push_back("a " + std::to_string(prev.value) + "->" + std::to_string(next.value));
        // The nested set must not overtake the running delivery: b hears 0->1 before anyone hears
        // 1->2. The test for 1 keeps the listener from setting the state again on the second
        // change.
        if (next.value == 1) notifier.set(2);
    });
    auto b = notifier.listen([&](const Counter& prev, const Counter& next) {
        log.push_back("b " + std::to_string(prev.value) + "->" + std::to_string(next.value));
    });

    notifier.set(1);

    EXPECT_EQ(log, (std::vector<std::string>{"a 0->1", "b 0->1", "a 1->2", "b 1->2"}));
    EXPECT_EQ(notifier.state().value, 2);
}

TEST(StateNotifierTest, ListenerAddedDuringDeliveryOnlySeesLaterChanges) {
    CounterNotifier notifier;
    std::vector<Transition> late;
    engine::Subscription lateSubscription;
    auto adder = notifier.listen([&](const Counter&, const Counter&) {
        // Adds one listener only; without this check the second change would replace the
        // subscription while it is being delivered.
        if (!lateSubscription.isActive()) {
            lateSubscription = notifier.listen(
                [&](const Counter& prev, const Counter& next) { late.emplace_back(prev.value, next.value); });
        }
    });

    notifier.set(1);
    notifier.set(2);

    // The late listener was added during 0 to 1 and is not called for it, although it was
    // registered before that delivery ended.
    EXPECT_EQ(late, (std::vector<Transition>{{1, 2}}));
}

TEST(StateNotifierTest, DestroyingTheNotifierDuringDeliveryStopsIt) {
    auto notifier = std::make_unique<CounterNotifier>();
    int laterCalls = 0;
    // Destroys the notifier while its own set() is still on the call stack, so delivery has to
    // notice this and stop before the next listener.
    auto destroyer = notifier->listen([&](const Counter&, const Counter&) { notifier.reset(); });
    auto later = notifier->listen([&](const Counter&, const Counter&) { ++laterCalls; });

    notifier->set(1);

    EXPECT_EQ(notifier, nullptr);
    EXPECT_EQ(laterCalls, 0);
    later.cancel();  // safe after the notifier is gone
}

TEST(StateNotifierTest, SnapshotStaysValidAfterLaterChanges) {
    CounterNotifier notifier;
    notifier.set(3);
    // Holds the state as it was at this moment. A later set() replaces the notifier's state and
    // does not write into the snapshot, so 3 remains readable.
    auto snapshot = notifier.stateSnapshot();
    notifier.set(4);
    EXPECT_EQ(snapshot->value, 3);
    EXPECT_EQ(notifier.state().value, 4);
}

}  // namespace state_notifier_test
