/*
 * Checks how the two sides of one hub exchange binary messages and replies, with the hub's tasks
 * held in a manual queue. A send just posts a task; draining the queue with runAll() runs the
 * handler registered on the opposite side, and its reply is posted as a further task before it
 * reaches the sender's callback. A test can therefore look at the state between send, delivery and
 * reply. Callbacks capture test locals by reference, so the queue has to be drained while those
 * locals live.
 */
#include "engine/channels/local_message_hub.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "tests/unit/channels/manual_task_runner.h"

namespace engine {
namespace {

using testing_support::ManualTaskRunner;

class LocalMessageHubTest : public ::testing::Test {
protected:
    // Declared before the hub, which is built from its runner. The hub sits in a unique_ptr so
    // that a test can destroy it midway.
    ManualTaskRunner tasks;
    std::unique_ptr<LocalMessageHub> hub = std::make_unique<LocalMessageHub>(tasks.runner());
};

TEST_F(LocalMessageHubTest, DeliversToTheOtherSideAndRepliesLater) {
    std::vector<ByteBuffer> hostReceived;
    int appHandlerCalls = 0;
    hub->hostSide().setMessageHandler("ch", [&](ByteBuffer message, BinaryReply reply) {
        hostReceived.push_back(message);
        message.push_back(0xEE);  // the handler's copy is its own
        reply(message);
    });
    hub->appSide().setMessageHandler("ch", [&](ByteBuffer, BinaryReply reply) {
        ++appHandlerCalls;
        reply({});
    });

    ByteBuffer sent{1, 2};
    std::optional<ByteBuffer> reply;
    hub->appSide().send("ch", sent, [&](ByteBuffer r) { reply = r; });
    EXPECT_TRUE(hostReceived.empty()) << "the handler must not run inside send()";

    ASSERT_EQ(tasks.runAll(), 2u);  // the delivery, then the reply
    EXPECT_EQ(hostReceived, std::vector<ByteBuffer>{sent});
    EXPECT_EQ(reply, (ByteBuffer{1, 2, 0xEE}));
    // Both sides have a handler for "ch", so a count of 0 shows that a message is not looped back
    // to its sender.
    EXPECT_EQ(appHandlerCalls, 0);

    // And the other way round.
    std::optional<ByteBuffer> hostReply;
    hub->hostSide().send("ch", {3}, [&](ByteBuffer r) { hostReply = r; });
    tasks.runAll();
    EXPECT_EQ(appHandlerCalls, 1);
    EXPECT_EQ(hostReply, ByteBuffer{});
}

TEST_F(LocalMessageHubTest, ReplyCalledLaterStillArrivesAsynchronously) {
    BinaryReply kept;
    // Moves the reply out and returns without answering, so the first drain runs the delivery and
    // leaves the sender waiting.
    hub->hostSide().setMessageHandler(
        "ch", [&](ByteBuffer, BinaryReply reply) { kept = std::move(reply); });
    std::optional<ByteBuffer> reply;
    hub->appSide().send("ch", {1}, [&](ByteBuffer r) { reply = r; });
    tasks.runAll();
    ASSERT_TRUE(kept);
    EXPECT_FALSE(reply);

    kept({7});
    EXPECT_FALSE(reply) << "the reply callback must not run inside reply()";
    tasks.runAll();
    EXPECT_EQ(reply, ByteBuffer{7});
}

TEST_F(LocalMessageHubTest, UnansweredMessagesGetAnEmptyReply) {
    struct Case {
        const char* name;
        BinaryMessageHandler handler;
    };
    // In both cases the sender still gets its callback, with an empty buffer. The optional tells
    // that empty reply from no reply at all.
    const std::vector<Case> cases = {
        {"no handler", {}},
        {"handler drops the reply", [](ByteBuffer, BinaryReply) {}},
    };
    for (const auto& c : cases) {
        hub->hostSide().setMessageHandler("ch", c.handler);
        std::optional<ByteBuffer> reply;
        hub->appSide().send("ch", {1}, [&](ByteBuffer r) { reply = r; });
        tasks.runAll();
        EXPECT_EQ(reply, ByteBuffer{}) << c.name;
    }
}

TEST_F(LocalMessageHubTest, RemovedHandlerNoLongerReceives) {
    int calls = 0;
    hub->hostSide().setMessageHandler("ch", [&](ByteBuffer, BinaryReply reply) {
        ++calls;
        reply({1});
    });
    hub->appSide().send("ch", {1});
    hub->hostSide().setMessageHandler("ch", {});  // before the queued delivery runs
    std::optional<ByteBuffer> reply;
    hub->appSide().send("ch", {1}, [&](ByteBuffer r) { reply = r; });
    tasks.runAll();
    // The first message was sent while the handler was still set. A count of 0 shows that the
    // handler is looked up at delivery, not at send.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(reply, ByteBuffer{});
}

TEST_F(LocalMessageHubTest, SecondReplyIsIgnored) {
    hub->hostSide().setMessageHandler("ch", [](ByteBuffer, BinaryReply reply) {
        reply({1});
        reply({2});
    });
    std::vector<ByteBuffer> replies;
    hub->appSide().send("ch", {}, [&](ByteBuffer r) { replies.push_back(r); });
    tasks.runAll();
    EXPECT_EQ(replies, std::vector<ByteBuffer>{ByteBuffer{1}});
}

TEST_F(LocalMessageHubTest, DestroyedHubRunsNothingAndReleasesPendingReplies) {
    int handlerCalls = 0;
    int replyCalls = 0;
    BinaryReply kept;
    hub->hostSide().setMessageHandler("kept", [&](ByteBuffer, BinaryReply reply) {
        ++handlerCalls;
        kept = std::move(reply);
    });
    hub->hostSide().setMessageHandler("ch", [&](ByteBuffer, BinaryReply reply) {
        ++handlerCalls;
        reply({1});
    });
    // Each reply callback holds a copy of this pointer, so the use count falls back to 1 only when
    // both callbacks have been destroyed.
    auto sentinel = std::make_shared<int>(0);
    hub->appSide().send("kept", {}, [&, sentinel](ByteBuffer) { ++replyCalls; });
    tasks.runAll();
    ASSERT_EQ(handlerCalls, 1);

    hub->appSide().send("ch", {}, [&, sentinel](ByteBuffer) { ++replyCalls; });
    // One delivery is still queued and one reply is still held by the handler's side when the hub
    // goes away.
    ASSERT_GT(tasks.pending(), 0u);
    hub.reset();
    // The reply callbacks (and what they capture) went with the hub although nobody answered.
    EXPECT_EQ(sentinel.use_count(), 1);

    kept({1});  // a handler answering after the hub went away
    tasks.runAll();
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_EQ(replyCalls, 0);
}

}  // namespace
}  // namespace engine
