/*
 * Checks when providers marked autoDispose give up their instance: once no listener or watching
 * provider is left, and then on the next turn. Tracked objects write entries such as "+room" and
 * "-room" to a log as they come and go, so comparing the log shows both how many were made and in
 * which order they went. The provider factories are global and reach the running test's log
 * through gLog.
 */
#include "state_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace state_fixtures;

namespace auto_dispose_test {

// Null outside a test. The factories dereference it without a check, so these providers may be
// read only between SetUp and TearDown.
std::vector<std::string>* gLog = nullptr;

const engine::Provider<TrackedCounter> roomProvider{
    [](engine::Ref&) { return std::make_shared<TrackedCounter>(*gLog, "room"); },
    {.name = "room", .autoDispose = true}};

// Auto-disposed as well, and keeps room alive while it exists.
const engine::Provider<TrackedCounter> roomViewProvider{
    [](engine::Ref& ref) {
        // Watching creates room before roomView is constructed, which is why "+room" comes first
        // in the log, and records the dependency.
        ref.watch(roomProvider);
        return std::make_shared<TrackedCounter>(*gLog, "roomView");
    },
    {.name = "roomView", .autoDispose = true}};

// Not auto-disposed: keeps room alive for the life of the container.
const engine::Provider<Tracked> roomKeeperProvider{[](engine::Ref& ref) {
    ref.watch(roomProvider);
    return std::make_shared<Tracked>(*gLog, "keeper");
}};

class AutoDisposeTest : public ::testing::Test {
protected:
    void SetUp() override { gLog = &log; }
    void TearDown() override { gLog = nullptr; }

    engine::Subscription listenRoom(engine::ProviderContainer& c) {
        // The callback does nothing, because being subscribed is enough to keep the instance.
        return c.listen(roomProvider, [](const Counter&, const Counter&) {});
    }

    // A fixture member, so it outlives containers local to a test body, whose objects still log
    // when they are destroyed.
    std::vector<std::string> log;
};

TEST_F(AutoDisposeTest, DisposedOnTheTurnAfterTheLastListenerLeavesAndRecreatedOnRead) {
    engine::ProviderContainer container;
    auto first = listenRoom(container);
    auto second = listenRoom(container);
    TrackedCounter* instance = &container.read(roomProvider);

    first.cancel();
    nextTurn();
    EXPECT_TRUE(container.exists(roomProvider)) << "one listener is left";

    second.cancel();
    // The gap between the last cancel and the turn lets a new listener take over the instance.
    EXPECT_TRUE(container.exists(roomProvider)) << "disposal waits for the next turn";
    nextTurn();
    EXPECT_FALSE(container.exists(roomProvider));
    EXPECT_EQ(log, (std::vector<std::string>{"+room", "-room"}));

    auto again = listenRoom(container);
    EXPECT_EQ(log.back(), "+room");
    (void)instance;
}

TEST_F(AutoDisposeTest, ListeningAgainWithinTheSameTurnKeepsTheInstance) {
    engine::ProviderContainer container;
    auto oldScreen = listenRoom(container);
    // Marks the instance with a value that must still be there after the listeners change over.
    container.read(roomProvider).set(3);

    oldScreen.cancel();
    auto newScreen = listenRoom(container);  // e.g. the screen that replaced the old one
    nextTurn();

    EXPECT_EQ(log, (std::vector<std::string>{"+room"}));
    EXPECT_EQ(container.readState(roomProvider).value, 3);
}

TEST_F(AutoDisposeTest, ReadAloneDoesNotKeepItAlive) {
    engine::ProviderContainer container;
    // Creates the instance but registers no listener, so the next turn removes it.
    container.read(roomProvider);
    nextTurn();
    EXPECT_FALSE(container.exists(roomProvider));
}

TEST_F(AutoDisposeTest, DependencyChainIsDisposedInOneTurnDependentFirst) {
    engine::ProviderContainer container;
    // Room has no listener of its own here; only roomView's watch keeps it.
    auto subscription = container.listen(roomViewProvider, [](const Counter&, const Counter&) {});
    nextTurn();
    EXPECT_TRUE(container.exists(roomProvider)) << "watched by roomView";

    subscription.cancel();
    nextTurn();

    EXPECT_FALSE(container.exists(roomViewProvider));
    EXPECT_FALSE(container.exists(roomProvider));
    // Room becomes unused only when roomView goes, yet both leave in the same turn. The dependent
    // goes first, so it does not outlive what it watches.
    EXPECT_EQ(log, (std::vector<std::string>{"+room", "+roomView", "-roomView", "-room"}));
}

TEST_F(AutoDisposeTest, WatchedByAKeptProviderStaysAlive) {
    engine::ProviderContainer container;
    // One read is enough: the keeper is not auto-disposed, so its watch on room lasts as long as
    // the container.
    container.read(roomKeeperProvider);
    nextTurn();
    EXPECT_TRUE(container.exists(roomProvider));
}

TEST_F(AutoDisposeTest, StaleInstanceWithoutListenersIsDisposedRatherThanRebuilt) {
    engine::ProviderContainer container;
    auto subscription = listenRoom(container);
    // Invalidated while still listened to, then abandoned within the same turn. A single "+room"
    // in the log shows that no replacement was built.
    container.invalidate(roomProvider);
    subscription.cancel();
    nextTurn();
    EXPECT_FALSE(container.exists(roomProvider));
    EXPECT_EQ(log, (std::vector<std::string>{"+room", "-room"}));
}

}  // namespace auto_dispose_test
