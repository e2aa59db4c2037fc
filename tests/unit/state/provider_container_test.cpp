/*
 * Drives engine::ProviderContainer through chains of small providers and checks when instances are
 * built, rebuilt and destroyed. Most tests read a provider, change or invalidate something beneath
 * it, and compare the fixture's log, where Tracked writes "+name" on construction and "-name" on
 * destruction. The provider bodies reach that log through gLog, so they may run only between SetUp
 * and TearDown. A change only marks dependents stale; the rebuild happens in nextTurn() or at the
 * next read, which is why the order of set, nextTurn and read matters in these tests.
 */
#include "state_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace state_fixtures;

namespace provider_container_test {

// Provider bodies refer to test-owned logs through these, set by the fixture.
std::vector<std::string>* gLog = nullptr;
// Counts runs of configProvider's own factory over all containers of one test, so two containers
// that each build it bring the count to 2.
int gConfigBuilds = 0;

// Bottom of the read chain: config holds 7, client 7 + 1 = 8 and session 8 + 1 = 9, so a value
// shows which config it was built from.
const engine::Provider<Tracked> configProvider{[](engine::Ref&) {
                                                   ++gConfigBuilds;
                                                   return std::make_shared<Tracked>(*gLog, "config", 7);
                                               },
                                               {.name = "config"}};

// Uses read and not watch, so replacing config leaves an existing client alone.
// ReadCreatesNoDependency relies on the same choice in sessionProvider.
const engine::Provider<Tracked> clientProvider{
    [](engine::Ref& ref) { return std::make_shared<Tracked>(*gLog, "client", ref.read(configProvider).value() + 1); },
    {.name = "client"}};

const engine::Provider<Tracked> sessionProvider{
    [](engine::Ref& ref) { return std::make_shared<Tracked>(*gLog, "session", ref.read(clientProvider).value() + 1); },
    {.name = "session"}};

// Writes nothing to the log, so a counter that is built or destroyed never appears in the expected
// entries.
const engine::Provider<CounterNotifier> counterProvider{[](engine::Ref&) { return std::make_shared<CounterNotifier>(); },
                                                        {.name = "counter"}};

// Rebuilt whenever the counter's state changes.
const engine::Provider<Tracked> doubledProvider{
    [](engine::Ref& ref) {
        // Watching a notifier provider yields its state, not the notifier. The value goes into the
        // name as well, so the log tells builds apart: state 3 gives "doubled3" holding 6.
        const int value = ref.watch(counterProvider).value;
        return std::make_shared<Tracked>(*gLog, "doubled" + std::to_string(value), value * 2);
    },
    {.name = "doubled"}};

// Rebuilt only when the counter notifier itself is replaced.
const engine::Provider<Tracked> counterUserProvider{
    [](engine::Ref& ref) {
        // The result is dropped because the call matters only for the dependency it records.
        ref.watchNotifier(counterProvider);
        return std::make_shared<Tracked>(*gLog, "counterUser");
    },
    {.name = "counterUser"}};

// A notifier that starts from its dependency's value: replacing it changes the state.
const engine::Provider<CounterNotifier> mirrorProvider{
    [](engine::Ref& ref) { return std::make_shared<CounterNotifier>(ref.watch(counterProvider).value * 10); },
    {.name = "mirror"}};

class ProviderContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before any provider is read, since the factories dereference gLog without a
        // check.
        gLog = &log;
        gConfigBuilds = 0;
    }
    // Containers are locals of the test bodies and are gone by now, so their onDispose callbacks
    // have already run with gLog still set.
    void TearDown() override { gLog = nullptr; }

    // Tracked keeps a reference to this vector and writes to it when destroyed. As a fixture
    // member it outlives every container made in a test body.
    std::vector<std::string> log;
};

TEST_F(ProviderContainerTest, BuildsOnFirstReadAndOnlyOnce) {
    engine::ProviderContainer container;
    EXPECT_FALSE(container.exists(configProvider));
    // Still zero after exists(), so asking about an instance does not build it.
    EXPECT_EQ(gConfigBuilds, 0);

    Tracked& first = container.read(configProvider);
    Tracked& second = container.read(configProvider);
    container.read(clientProvider);  // reads config again through its ref

    // Addresses are compared because two separate instances would both hold 7 and look equal by
    // value.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(gConfigBuilds, 1);
    EXPECT_TRUE(container.exists(configProvider));
}

TEST_F(ProviderContainerTest, ContainersHaveTheirOwnInstances) {
    engine::ProviderContainer a;
    engine::ProviderContainer b;
    EXPECT_NE(&a.read(configProvider), &b.read(configProvider));
    EXPECT_EQ(gConfigBuilds, 2);
}

TEST_F(ProviderContainerTest, DisposesInReverseOrderOfCreation) {
    {
        engine::ProviderContainer container;
        // session reads client, which reads config: config is finished first.
        container.read(sessionProvider);
        // Built last and therefore ended first, but it leaves no trace in the log.
        container.read(counterProvider);
        // Drops the three construction entries so that only the order of destruction is compared.
        log.clear();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"-session", "-client", "-config"}));
}

TEST_F(ProviderContainerTest, OnDisposeRunsBeforeTheInstanceIsDestroyedLatestFirst) {
    // Declared outside the inner block so that the provider outlives the container that uses it.
    const engine::Provider<Tracked> withCleanup{[](engine::Ref& ref) {
        auto value = std::make_shared<Tracked>(*gLog, "resource");
        // Registered after the Tracked exists, so "+resource" comes first. At the end the
        // callbacks run from last to first, and both find the instance still alive.
        ref.onDispose([] { gLog->push_back("cleanup1"); });
        ref.onDispose([] { gLog->push_back("cleanup2"); });
        return value;
    }};
    {
        engine::ProviderContainer container;
        container.read(withCleanup);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"+resource", "cleanup2", "cleanup1", "-resource"}));
}

TEST_F(ProviderContainerTest, NotifierProviderGivesNotifierStateAndListeners) {
    engine::ProviderContainer container;
    std::vector<std::pair<int, int>> seen;
    // The subscription has to be kept in a variable: destroying it ends the listening. Registering
    // makes no call by itself, so the only pair seen below is {0, 4}.
    auto subscription = container.listen(counterProvider, [&](const Counter& prev, const Counter& next) {
        seen.emplace_back(prev.value, next.value);
    });

    // read() gives the notifier, on which the state can be set; readState() gives the state it
    // holds.
    container.read(counterProvider).set(4);

    EXPECT_EQ(container.readState(counterProvider).value, 4);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 4}}));
}

TEST_F(ProviderContainerTest, WatchingAStateRebuildsOnTheNextTurnOrWhenRead) {
    engine::ProviderContainer container;
    EXPECT_EQ(container.read(doubledProvider).value(), 0);

    // Makes the doubled instance stale but leaves it in place, so the log does not grow until the
    // event loop turns.
    container.read(counterProvider).set(3);
    EXPECT_EQ(log, (std::vector<std::string>{"+doubled0"})) << "the rebuild is deferred";
    nextTurn();
    // The old instance is destroyed before its replacement is constructed, so the two never
    // overlap.
    EXPECT_EQ(log, (std::vector<std::string>{"+doubled0", "-doubled0", "+doubled3"}));
    EXPECT_EQ(container.read(doubledProvider).value(), 6);

    container.read(counterProvider).set(5);
    EXPECT_EQ(container.read(doubledProvider).value(), 10) << "a read rebuilds a stale instance at once";
    nextTurn();
    EXPECT_EQ(log.back(), "+doubled5") << "and it is not rebuilt a second time";
}

TEST_F(ProviderContainerTest, WatchNotifierIgnoresStateChangesButFollowsReplacement) {
    engine::ProviderContainer container;
    container.read(counterUserProvider);
    // Moves the state from 0 to 1 within the same notifier, which is not a replacement, so the
    // user of the notifier stays.
    container.read(counterProvider).set(1);
    nextTurn();
    EXPECT_EQ(log, (std::vector<std::string>{"+counterUser"}));

    // Replaces the notifier object itself, and this is what watchNotifier follows.
    container.invalidate(counterProvider);
    nextTurn();
    EXPECT_EQ(log, (std::vector<std::string>{"+counterUser", "-counterUser", "+counterUser"}));
}

TEST_F(ProviderContainerTest, ReadCreatesNoDependency) {
    engine::ProviderContainer container;
    container.read(sessionProvider);
    // Client is rebuilt on the next turn although nothing watches it. Session only read it and
    // config was only read by it, so neither gets a second entry.
    container.invalidate(clientProvider);
    nextTurn();
    EXPECT_EQ(log, (std::vector<std::string>{"+config", "+client", "+session", "-client", "+client"}));
}

TEST_F(ProviderContainerTest, WatchingAPlainProviderRebuildsWhenItIsReplaced) {
    const engine::Provider<Tracked> watcher{[](engine::Ref& ref) {
        // For a provider that holds no notifier, watch returns the instance, and a change means
        // that the instance was replaced.
        return std::make_shared<Tracked>(*gLog, "watcher", ref.watch(configProvider).value());
    }};
    engine::ProviderContainer container;
    container.read(watcher);
    log.clear();

    container.invalidate(configProvider);
    nextTurn();

    // The dependency is replaced first and the watcher after it, so the new watcher is built from
    // the new config.
    EXPECT_EQ(log, (std::vector<std::string>{"-config", "+config", "-watcher", "+watcher"}));
    EXPECT_EQ(gConfigBuilds, 2);
    EXPECT_EQ(container.read(watcher).value(), 7);
}

TEST_F(ProviderContainerTest, ListenersFollowTheProviderAcrossNotifierRebuilds) {
    engine::ProviderContainer container;
    std::vector<std::pair<int, int>> seen;
    // The mirror starts at 0 * 10 = 0, which is the previous value in the first pair.
    auto subscription = container.listen(mirrorProvider, [&](const Counter& prev, const Counter& next) {
        seen.emplace_back(prev.value, next.value);
    });
    container.read(mirrorProvider).set(11);

    container.read(counterProvider).set(2);  // mirror is rebuilt from 20
    // The rebuild swaps in a notifier starting at 2 * 10 = 20. The listener hears this as a change
    // from the old notifier's last state to the new one's first, {11, 20}.
    nextTurn();
    container.read(mirrorProvider).set(21);  // the new notifier still reaches the listener

    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 11}, {11, 20}, {20, 21}}));
}

TEST_F(ProviderContainerTest, RefListenCallsBackWithoutRebuildingAndEndsWithTheInstance) {
    std::vector<int> heard;
    const engine::Provider<Tracked> logger{[&heard](engine::Ref& ref) {
        // No subscription is kept here: the listening belongs to the instance being built and
        // lasts as long as it does.
        ref.listen(counterProvider, [&heard](const Counter&, const Counter& next) { heard.push_back(next.value); });
        return std::make_shared<Tracked>(*gLog, "logger");
    }};
    engine::ProviderContainer container;
    container.read(logger);
    container.read(counterProvider).set(1);
    container.read(counterProvider).set(2);
    // Gives a wrongly scheduled rebuild the chance to show itself in the log before it is checked.
    nextTurn();
    EXPECT_EQ(heard, (std::vector<int>{1, 2}));
    EXPECT_EQ(log, (std::vector<std::string>{"+logger"}));

    container.invalidate(logger);
    nextTurn();
    // Had the old instance's listener survived next to the new one, 3 would be heard twice.
    container.read(counterProvider).set(3);
    EXPECT_EQ(heard, (std::vector<int>{1, 2, 3})) << "the old instance's listener ended with it";
}

TEST_F(ProviderContainerTest, InvalidateSelfRebuildsOnTheNextTurn) {
    struct Reloader {
        // Points to the Ref after the factory has returned, so the Ref has to live as long as the
        // instance built with it.
        engine::Ref* ref;
    };
    int builds = 0;
    const engine::Provider<Reloader> reloader{[&builds](engine::Ref& ref) {
        ++builds;
        return std::make_shared<Reloader>(Reloader{&ref});
    }};
    engine::ProviderContainer container;
    container.read(reloader).ref->invalidateSelf();
    // invalidateSelf() only schedules the rebuild, so the instance is not replaced in the middle
    // of the call.
    EXPECT_EQ(builds, 1);
    nextTurn();
    EXPECT_EQ(builds, 2);
}

TEST_F(ProviderContainerTest, OverridesReplaceFactoriesAndValues) {
    // Kept by the test as well, so the address handed out by the container can be compared with
    // it.
    auto fakeCounter = std::make_shared<CounterNotifier>(42);
    engine::ProviderContainer container({
        configProvider.overrideWith([](engine::Ref&) { return std::make_shared<Tracked>(*gLog, "fakeConfig", 100); }),
        counterProvider.overrideWithValue(fakeCounter),
    });

    // The replaced config holds 100, so client becomes 100 + 1 = 101. In the same way the counter
    // at 42 makes doubled 42 * 2 = 84 below.
    EXPECT_EQ(container.read(clientProvider).value(), 101) << "dependents see the override";
    EXPECT_EQ(&container.read(counterProvider), fakeCounter.get());
    EXPECT_EQ(container.read(doubledProvider).value(), 84);
    // Only the original factory raises this count, so zero shows that the override ran in its
    // place.
    EXPECT_EQ(gConfigBuilds, 0);

    engine::ProviderContainer plain;
    EXPECT_EQ(plain.read(clientProvider).value(), 8) << "overrides stay in their container";
}

TEST_F(ProviderContainerTest, SubscriptionOutlivingItsContainerIsHarmless) {
    // Declared outside the block so that it is still held when the container is destroyed.
    engine::Subscription subscription;
    {
        engine::ProviderContainer container;
        subscription = container.listen(counterProvider, [](const Counter&, const Counter&) {});
        ASSERT_TRUE(subscription.isActive());
    }
    subscription.cancel();
    EXPECT_FALSE(subscription.isActive());
    subscription.cancel();  // idempotent
    EXPECT_FALSE(subscription.isActive());
}

}  // namespace provider_container_test
