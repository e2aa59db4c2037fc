/*
 * Plays whole calls between real clients, from the invitation through ringing and media to the
 * end, and checks both sides of each. The signalling goes through a test server that is new for
 * every test, the media through one media server process shared by the suite. Helpers bring a call
 * to ringing and then to active; a test ends it in its own way, compares the reasons shown, and
 * waits until both clients are idle and the server holds no call.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "call_client.h"
#include "call_sfu.h"
#include "core/i18n/i18n.h"
#include "core/storage/lock_storage.h"
#include "core/storage/server_config.h"
#include "tests/server/call_events.h"
#include "tests/server/test_server.h"
#include "tests/support/await.h"
#include "tests/support/fixtures/app/app_stores.h"

namespace {

using app::CallPhase;
using app::call_type::kAudio;
using app::call_type::kVideo;
using testing_support::await;
using testing_support::waitUntil;

// Two (or three) clients signed in to one test server whose calls join rooms of the media test
// server, all on 127.0.0.1.
class CallEndToEndTest : public ::testing::Test {
protected:
    // One process serves all tests, which saves starting it again for each. Its constructor
    // reports failure only through its state, so SetUp checks that before every test.
    static void SetUpTestSuite() { sfu_ = new CallSfu; }
    static void TearDownTestSuite() {
        delete sfu_;
        sfu_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(sfu_->isRunning()) << sfu_->error().toStdString();
        ASSERT_TRUE(server_.listen());
        server_.setMediaRoom(sfu_->settings());
        aliceId_ = server_.addUser("alice", "Alice", "pw-alice");
        bobId_ = server_.addUser("bob", "Bob", "pw-bob");
        carolId_ = server_.addUser("carol", "Carol", "pw-carol");
        app::testing::startAppStores(prefs_, true);
        // CallClient is given no address, so the shared configuration must point at the test
        // server before the first client is made.
        await(app::ServerConfig::instance().setHost(server_.hostWithPort()));
        alice_ = std::make_unique<CallClient>("alice", "pw-alice");
        bob_ = std::make_unique<CallClient>("bob", "pw-bob");
        ASSERT_TRUE(alice_->signIn());
        ASSERT_TRUE(bob_->signIn());
        // signIn() only knows the client's end of the socket. This waits until the server has
        // registered both, so that an invitation finds its receiver online.
        ASSERT_TRUE(waitUntil([&] {
            return server_.wsConnectionCount(aliceId_) == 1 &&
                   server_.wsConnectionCount(bobId_) == 1;
        }));
    }

    // The clients close while the server they are connected to is still running. carol_ is empty
    // in most tests, and resetting it then does nothing.
    void TearDown() override {
        carol_.reset();
        bob_.reset();
        alice_.reset();
    }

    // Both sides are back at rest and the server holds no call.
    void expectBothIdle() {
        EXPECT_TRUE(alice_->waitForPhase(CallPhase::idle)) << int(alice_->state().phase);
        EXPECT_TRUE(bob_->waitForPhase(CallPhase::idle)) << int(bob_->state().phase);
        EXPECT_TRUE(waitUntil([&] { return server_.calls().liveCallCount() == 0; }));
    }

    // Alice calls Bob; Bob's side rings.
    void aliceCallsBob(int type) {
        alice_->controller().startCall(QString(), bobId_, "Bob", type);
        ASSERT_TRUE(bob_->waitForPhase(CallPhase::ringing));
        // The call id stays 0 until the server has acknowledged the call, so whatever follows this
        // helper happens after the acknowledgement.
        ASSERT_TRUE(waitUntil([&] { return alice_->state().callId != 0; }));
    }

    // Bob accepts and becomes active first; Alice follows when word of the answer reaches her.
    // Needs a call that is already ringing at Bob.
    void bothActive() {
        bob_->controller().accept();
        ASSERT_TRUE(bob_->waitForPhase(CallPhase::active));
        ASSERT_TRUE(alice_->waitForPhase(CallPhase::active));
    }

    static CallSfu* sfu_;
    testserver::TestServer server_;
    std::shared_ptr<engine::PreferenceStore> prefs_ = engine::PreferenceStore::inMemory();
    qint64 aliceId_ = 0, bobId_ = 0, carolId_ = 0;
    std::unique_ptr<CallClient> alice_, bob_, carol_;
};

CallSfu* CallEndToEndTest::sfu_ = nullptr;

TEST_F(CallEndToEndTest, AVideoCallIsAnsweredSeenHeardAndHungUp) {
    aliceCallsBob(kVideo);
    EXPECT_EQ(bob_->state().peer.userId, aliceId_);
    EXPECT_EQ(bob_->state().peer.name, "Alice");
    EXPECT_EQ(alice_->state().peer.name, "Bob");  // the acknowledgement's callee
    // The page opens on both sides before the answer, since nobody has accepted yet.
    EXPECT_EQ(bob_->pagesOpened, 1);
    EXPECT_EQ(alice_->pagesOpened, 1);
    ASSERT_EQ(bob_->toasts.size(), 1);
    EXPECT_TRUE(bob_->toasts[0].startsWith("Alice|"));
    // Both rings start half a second in: the callee's incoming one, the caller's outgoing one.
    EXPECT_TRUE(waitUntil([&] { return !bob_->rings.isEmpty() && !alice_->rings.isEmpty(); }));
    EXPECT_EQ(bob_->rings[0], "sounds/notify.wav");

    bothActive();
    EXPECT_GE(bob_->toastsCancelled, 1);
    // Taken after the answer and compared once pictures and sound have arrived, which leaves time
    // for a ring that failed to stop.
    const int ringsAtAnswer = bob_->rings.size() + alice_->rings.size();
    // Being active does not mean the media room exists yet; it is set up separately on each side.
    ASSERT_TRUE(waitUntil([&] { return alice_->state().room && bob_->state().room; }));
    EXPECT_TRUE(alice_->state().camEnabled && bob_->state().camEnabled);
    EXPECT_GE(alice_->waitForPeerFrame(bobId_), 0) << "Alice sees Bob";
    EXPECT_GE(bob_->waitForPeerFrame(aliceId_), 0) << "Bob sees Alice";
    EXPECT_TRUE(alice_->hearsPeer(bobId_)) << "Alice hears Bob";
    EXPECT_TRUE(bob_->hearsPeer(aliceId_)) << "Bob hears Alice";
    EXPECT_EQ(bob_->rings.size() + alice_->rings.size(), ringsAtAnswer)
        << "no ring after the answer";

    alice_->controller().hangup();
    // The side that hangs up ends at once, without waiting for the server, while Bob has to hear
    // of it first.
    EXPECT_EQ(alice_->state().phase, CallPhase::ended);
    ASSERT_TRUE(bob_->waitForPhase(CallPhase::ended));
    EXPECT_EQ(bob_->state().endReason, app::tr("call.ended"));
    expectBothIdle();
}

TEST_F(CallEndToEndTest, RejectAndCancelAfterTheAcknowledgement) {
    aliceCallsBob(kAudio);
    bob_->controller().reject();
    ASSERT_TRUE(alice_->waitForPhase(CallPhase::ended));
    EXPECT_EQ(alice_->state().endReason, app::tr("call.peerRejected"));
    expectBothIdle();

    // The second call reuses the same clients, so it also shows that a rejected call leaves
    // nothing behind that blocks a new one.
    aliceCallsBob(kAudio);
    alice_->controller().cancel();
    ASSERT_TRUE(bob_->waitForPhase(CallPhase::ended));
    EXPECT_EQ(bob_->state().endReason, app::tr("call.peerCancelled"));
    EXPECT_GE(bob_->toastsCancelled, 1);
    expectBothIdle();
}

TEST_F(CallEndToEndTest, ACancelBeforeTheAcknowledgementReachesThePeer) {
    // The server takes the call but keeps back its acknowledgement, so Alice cancels without
    // knowing the call's number.
    server_.calls().holdAnswers(true);
    alice_->controller().startCall(QString(), bobId_, "Bob", kAudio);
    // Makes sure the invitation has reached the server; otherwise the cancel might come before
    // there is any call to end.
    ASSERT_TRUE(waitUntil([&] { return server_.calls().liveCallCount() == 1; }));
    alice_->controller().cancel();
    EXPECT_EQ(alice_->state().phase, CallPhase::ended);
    server_.calls().releaseHeldAnswers();
    // Bob's invitation arrives, and the cancel sent once the call had its number ends it.
    EXPECT_TRUE(waitUntil([&] { return bob_->state().phase == CallPhase::ended; }))
        << int(bob_->state().phase);
    EXPECT_EQ(bob_->state().endReason, app::tr("call.peerCancelled"));
    expectBothIdle();
}

TEST_F(CallEndToEndTest, ABusyPeerEndsTheThirdCall) {
    carol_ = std::make_unique<CallClient>("carol", "pw-carol");
    ASSERT_TRUE(carol_->signIn());
    aliceCallsBob(kAudio);
    carol_->controller().startCall(QString(), bobId_, "Bob", kAudio);
    ASSERT_TRUE(carol_->waitForPhase(CallPhase::ended));
    EXPECT_EQ(carol_->state().endReason, app::tr("call.peerBusy"));
    // The refused third call must leave Bob's first one untouched: still ringing, and still from
    // Alice.
    EXPECT_EQ(bob_->state().phase, CallPhase::ringing);
    EXPECT_EQ(bob_->state().peer.userId, aliceId_);
    // This call was never answered, so the hangup here comes from a caller who is still waiting.
    alice_->controller().hangup();
    expectBothIdle();
}

TEST_F(CallEndToEndTest, ADroppedSocketDuringACallEndsItOnBothSides) {
    aliceCallsBob(kAudio);
    bothActive();
    server_.abortWsConnections(aliceId_);
    // The server tells Bob that Alice went offline; Alice's client ends the call when it is back.
    ASSERT_TRUE(bob_->waitForPhase(CallPhase::ended));
    EXPECT_EQ(bob_->state().endReason, app::tr("call.peerOffline"));
    // The wait is longer because the client first has to reconnect. It asks for any phase but
    // active, since ended passes into idle by itself and could be missed between two polls.
    ASSERT_TRUE(waitUntil([&] { return alice_->state().phase != CallPhase::active; },
                          std::chrono::seconds(20)));
    EXPECT_EQ(alice_->state().endReason, app::tr("call.networkFluctuation"));
    expectBothIdle();
}

}  // namespace
