/*
 * Checks what ProviderContainer::endSession() ends and what it keeps. The providers form a chain
 * of watches, from transport through client and list to chat, in which only client is declared
 * with the run lifetime. Ending a session disposes the list, the chats and the selection, while
 * client and the transport it watches stay. The tests then read again and check that state starts
 * over at 0 and that listeners carry on with the new instances.
 */
#include "state_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace state_fixtures;

namespace session_lifetime_test {

std::vector<std::string>* gLog = nullptr;

// The transport: read by the run's client below, so it stays although it says nothing.
const engine::Provider<Tracked> transportProvider{
    [](engine::Ref&) { return std::make_shared<Tracked>(*gLog, "transport"); },
    {.name = "transport"}};
const engine::Provider<Tracked> clientProvider{
    [](engine::Ref& ref) {
        // This dependency is what keeps the transport alive when a session ends, as its own
        // options name no lifetime.
        ref.watch(transportProvider);
        return std::make_shared<Tracked>(*gLog, "client");
    },
    {.name = "client", .lifetime = engine::ProviderLifetime::run}};
// The user's: a list, a chat of it (a family) and a selection nobody listens to.
const engine::Provider<TrackedCounter> listProvider{[](engine::Ref& ref) {
                                                        // Depending on an instance with the run lifetime
                                                        // does not pass that lifetime on: the list still
                                                        // ends with its session.
                                                        ref.watch(clientProvider);
                                                        return std::make_shared<TrackedCounter>(
                                                            *gLog, "list");
                                                    },
                                                    {.name = "list"}};
// Calling the family with an id gives the provider for that id. Calls with the same id reach the
// same instance, so the test can write chatProvider(7) afresh each time.
const engine::Family<TrackedCounter, int> chatProvider{[](engine::Ref& ref, const int& id) {
                                                           ref.watch(listProvider);
                                                           return std::make_shared<TrackedCounter>(
                                                               *gLog, "chat" + std::to_string(id));
                                                       },
                                                       {.name = "chat"}};
// Watches nothing and is watched by nothing, so it can end only by its own lifetime and not
// through a dependency.
const engine::Provider<TrackedCounter> selectionProvider{
    [](engine::Ref&) { return std::make_shared<TrackedCounter>(*gLog, "selection"); },
    {.name = "selection"}};

class SessionLifetimeTest : public ::testing::Test {
protected:
    void SetUp() override { gLog = &log; }
    void TearDown() override { gLog = nullptr; }
    std::vector<std::string> log;
};

TEST_F(SessionLifetimeTest,
       EndSessionDisposesTheUsersInstancesLatestFirstAndKeepsTheRunsWithWhatTheyRead) {
    engine::ProviderContainer container;
    // Builds the whole chain from the bottom up: transport, client, list, chat7. Selection
    // follows, so the reverse order below begins with it.
    container.read(chatProvider(7)).set(3);
    container.read(selectionProvider).set(5);
    const quint64 before = container.sessionNumber();
    // Removes the five construction entries, leaving only what endSession() itself destroys.
    log.clear();

    container.endSession();

    EXPECT_EQ(log, (std::vector<std::string>{"-selection", "-chat7", "-list"}));
    EXPECT_FALSE(container.exists(selectionProvider));
    EXPECT_FALSE(container.exists(chatProvider(7)));
    EXPECT_FALSE(container.exists(listProvider));
    EXPECT_TRUE(container.exists(clientProvider));
    EXPECT_TRUE(container.exists(transportProvider)) << "the run's client reads it";
    // Only a change of the number is checked, not its direction or step.
    EXPECT_NE(container.sessionNumber(), before);

    // The next session starts as a fresh run would.
    EXPECT_EQ(container.readState(chatProvider(7)).value, 0);
    EXPECT_EQ(container.readState(selectionProvider).value, 0);
    nextTurn();
    // Asked again after a turn, since work still queued from the ended session could otherwise
    // disturb the new instance unnoticed.
    EXPECT_EQ(container.readState(chatProvider(7)).value, 0);
}

TEST_F(SessionLifetimeTest,
       AListenedInstanceIsBuiltAfreshAtTheNextReadAndItsListenerHearsTheFreshState) {
    engine::ProviderContainer container;
    std::vector<int> heard;
    auto subscription = container.listen(
        listProvider,
        [&heard](const Counter&, const Counter& next) { heard.push_back(next.value); });
    container.read(listProvider).set(4);
    TrackedCounter* first = &container.read(listProvider);

    // Ends the instance but not the subscription. The listener is not called at this point, so 4
    // stays its only value until the list is read.
    container.endSession();
    nextTurn();

    EXPECT_FALSE(container.exists(listProvider)) << "nothing is fetched for nobody until read";
    EXPECT_EQ(heard, (std::vector<int>{4}));
    EXPECT_NE(&container.read(listProvider), first);
    // The read above built a list with state 0, and the step from the old session's 4 to 0 reached
    // the listener.
    EXPECT_EQ(heard, (std::vector<int>{4, 0}));
    container.read(listProvider).set(2);
    EXPECT_EQ(heard, (std::vector<int>{4, 0, 2}))
        << "the listener follows the new session's instance";
}

TEST_F(SessionLifetimeTest, AnInstanceReadWhileItsSessionEndsIsBuiltForTheNextOne) {
    engine::ProviderContainer container;
    // Its end reads the list, which was built later and so has ended already.
    const engine::Provider<Tracked> readsOnEnd{
        [](engine::Ref& ref) {
            // Runs while the session is ending, after the factory has returned, so it uses the Ref
            // through the instance's whole life.
            ref.onDispose([&ref] { ref.container().read(listProvider); });
            return std::make_shared<Tracked>(*gLog, "readsOnEnd");
        },
        {.name = "readsOnEnd"}};
    container.read(readsOnEnd);
    // Built after readsOnEnd and so ended before it. When the callback above reads the list, the
    // one holding 9 is already gone and a new one has to be built.
    container.read(listProvider).set(9);

    container.endSession();

    // Starting at 0 shows that this is the next session's list and not the ended one brought back.
    EXPECT_EQ(container.readState(listProvider).value, 0);
    nextTurn();
    // The new list also survives the turn, so nothing queued by the ended session takes it away.
    EXPECT_TRUE(container.exists(listProvider));
}

}  // namespace session_lifetime_test
