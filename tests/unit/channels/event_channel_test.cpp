/*
 * Runs an event channel end to end inside one process: a subscription on the app side, a stream
 * handler on the host side and a message hub between them. Messages move only when the test runs
 * the manual task queue, so each test can look at the state between sending and delivery. The host
 * handler keeps the sinks it is given and counts cancels, while ListenerLog records what the
 * listener saw, and the tests compare the two sides.
 */
#include "engine/channels/event_channel.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/channels/local_message_hub.h"
#include "engine/channels/method_channel.h"
#include "tests/unit/channels/manual_task_runner.h"

namespace engine {
namespace {

using testing_support::ManualTaskRunner;

constexpr char kChannel[] = "tavrin.audio_devices.events";

// What the listening side saw, as one readable log: "event 1", "error busy", "done".
struct ListenerLog {
    std::vector<std::string> entries;

    // The callbacks capture this log, so it has to outlive any subscription made from it. Values
    // that are not integers are logged as "event ?".
    EventCallback onEvent() {
        return [this](const EncodableValue& v) {
            entries.push_back("event " +
                              (v.isInt() ? std::to_string(*v.toInt64()) : std::string("?")));
        };
    }
    EventErrorCallback onError() {
        return [this](const MethodError& e) { entries.push_back("error " + e.code); };
    }
    EventDoneCallback onDone() {
        return [this]() { entries.push_back("done"); };
    }
    EventSubscription listen(const EventChannel& channel, const EncodableValue& arguments = {}) {
        return channel.listen(arguments, onEvent(), onError(), onDone());
    }
};

class EventChannelTest : public ::testing::Test {
protected:
    // The host side of the stream. Arguments are recorded before the error check, so a refused
    // listen is logged too but leaves no sink behind. An initial event is sent while the listen
    // call is still being handled, which covers events emitted before the listener has its reply.
    void SetUp() override {
        hostChannel.setStreamHandler(
            StreamHandler{[this](const EncodableValue& arguments,
                                 std::unique_ptr<EventSink> events) -> std::optional<MethodError> {
                              listenArguments.push_back(arguments);
                              if (listenError) return listenError;
                              if (initialEvent) events->success(*initialEvent);
                              sinks.push_back(std::move(events));
                              return std::nullopt;
                          },
                          [this](const EncodableValue&) -> std::optional<MethodError> {
                              ++cancels;
                              return std::nullopt;
                          }});
    }

    EventSink& sink() { return *sinks.back(); }

    ManualTaskRunner tasks;
    // Held by pointer so that a test can destroy it early. It is declared after the task runner it
    // uses and before the channels built from its two sides, and members are initialised in that
    // order.
    std::unique_ptr<LocalMessageHub> hub = std::make_unique<LocalMessageHub>(tasks.runner());
    EventChannel hostChannel{hub->hostSide(), kChannel};
    EventChannel appChannel{hub->appSide(), kChannel};

    // The stream handler's record and knobs.
    std::vector<EncodableValue> listenArguments;
    // Sinks of earlier streams are kept, so a test can still query or use one after it was
    // replaced; sink() is the newest.
    std::vector<std::unique_ptr<EventSink>> sinks;
    int cancels = 0;
    std::optional<MethodError> listenError;
    std::optional<EncodableValue> initialEvent;

    ListenerLog log;
};

TEST_F(EventChannelTest, EventsErrorsAndEndOfStreamReachTheListener) {
    initialEvent = 0;
    auto subscription = log.listen(appChannel, "input");
    EXPECT_TRUE(listenArguments.empty()) << "listen must not reach the host synchronously";
    tasks.runAll();
    ASSERT_EQ(listenArguments, std::vector<EncodableValue>{"input"});

    // An error sent through the sink is just another entry in the stream: "event 2" still arrives
    // after "error busy". Only endOfStream finishes it.
    sink().success(1);
    sink().error("busy", "device in use");
    sink().success(2);
    EXPECT_EQ(log.entries, std::vector<std::string>{"event 0"}) << "events are delivered later";
    sink().endOfStream();
    sink().success(3);  // after the end: dropped
    tasks.runAll();

    EXPECT_EQ(log.entries,
              (std::vector<std::string>{"event 0", "event 1", "error busy", "event 2", "done"}));
    EXPECT_FALSE(subscription.isActive());
    // The listener releases the ended stream on the host.
    EXPECT_EQ(cancels, 1);
}

TEST_F(EventChannelTest, CancelStopsTheEvents) {
    auto subscription = log.listen(appChannel);
    tasks.runAll();
    sink().success(1);
    tasks.runAll();

    subscription.cancel();
    // The subscription is inactive at once, but the host's sink stays open until the queued cancel
    // runs, which is why an event can still be sent in between.
    EXPECT_FALSE(subscription.isActive());
    sink().success(2);  // already queued when the host hears of the cancel: never delivered
    tasks.runAll();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(sink().isActive());
    sink().success(3);
    tasks.runAll();
    EXPECT_EQ(log.entries, std::vector<std::string>{"event 1"});
}

TEST_F(EventChannelTest, DestroyingTheSubscriptionCancels) {
    {
        // Leaving this scope is the only cancel here; the host hears of it in the next run of the
        // queue.
        auto subscription = log.listen(appChannel);
        tasks.runAll();
    }
    tasks.runAll();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(sink().isActive());
}

TEST_F(EventChannelTest, ListeningAgainReplacesTheStream) {
    // Declared before the subscription so that it is destroyed after it, as the callbacks point
    // into it.
    ListenerLog first;
    auto subscription = first.listen(appChannel, 1);
    tasks.runAll();
    // The raw pointer stays valid after the second listen because the vector still owns the old
    // sink; growing the vector moves only the unique_ptr.
    EventSink* oldSink = sinks.back().get();

    // The usual way to re-listen: assign the new subscription over the old one.
    subscription = log.listen(appChannel, 2);
    tasks.runAll();
    EXPECT_EQ(listenArguments, (std::vector<EncodableValue>{1, 2}));
    EXPECT_EQ(cancels, 1) << "the old stream is cancelled once, before the new one starts";
    EXPECT_FALSE(oldSink->isActive());
    ASSERT_TRUE(sink().isActive())
        << "replacing the old subscription must not cancel the new stream";

    // Both sinks are used after the switch: 10 from the replaced one must reach neither log, while
    // 20 reaches the new one.
    oldSink->success(10);
    sink().success(20);
    tasks.runAll();
    EXPECT_TRUE(first.entries.empty());
    EXPECT_EQ(log.entries, std::vector<std::string>{"event 20"});
    EXPECT_TRUE(subscription.isActive());
}

TEST_F(EventChannelTest, ListenAgainAfterTheEnd) {
    auto subscription = log.listen(appChannel);
    tasks.runAll();
    sink().endOfStream();
    tasks.runAll();
    subscription = log.listen(appChannel);
    tasks.runAll();
    sink().success(5);
    tasks.runAll();
    EXPECT_EQ(log.entries, (std::vector<std::string>{"done", "event 5"}));
    EXPECT_EQ(listenArguments.size(), 2u);
    // The single cancel is the release of the ended stream. Assigning over the finished
    // subscription adds none, and the second stream is still open.
    EXPECT_EQ(cancels, 1);
}

TEST_F(EventChannelTest, FailedListenReportsTheErrorAndEnds) {
    // With this set the handler returns the error without keeping the sink, so no stream starts.
    // The listener gets the error but no "done", and the subscription turns inactive.
    listenError = MethodError{"no_device", "no microphone", {}};
    auto subscription = log.listen(appChannel);
    tasks.runAll();
    EXPECT_EQ(log.entries, std::vector<std::string>{"error no_device"});
    EXPECT_FALSE(subscription.isActive());

    // With an empty handler the listen is still answered, with the channel's own error code, and
    // reaches the listener through the same error callback.
    hostChannel.setStreamHandler({});
    auto unserved = log.listen(appChannel);
    tasks.runAll();
    EXPECT_EQ(log.entries.back(), std::string("error ") + EventChannel::kNoStreamHandlerCode);
    EXPECT_FALSE(unserved.isActive());
    // Neither listen opened a stream, so there was nothing to cancel on the host.
    EXPECT_EQ(cancels, 0);
}

TEST_F(EventChannelTest, CancelWithoutAStreamIsAnError) {
    std::optional<MethodResponse> response;
    // Sends the cancel as a bare method call on the same channel name, since no subscription
    // exists to send it. The handler's cancel callback must not run.
    MethodChannel(hub->appSide(), kChannel)
        .invokeMethod(EventChannel::kCancelMethod, {}, [&](MethodResponse r) { response = r; });
    tasks.runAll();
    ASSERT_TRUE(response && response->isError());
    EXPECT_EQ(response->error().code, EventChannel::kNoActiveStreamCode);
    EXPECT_EQ(cancels, 0);
}

TEST_F(EventChannelTest, SinksGoQuietWhenTheHubGoes) {
    // Listen by hand: a subscription must not outlive its messenger.
    MethodChannel(hub->appSide(), kChannel).invokeMethod(EventChannel::kListenMethod);
    tasks.runAll();
    ASSERT_TRUE(sink().isActive());
    // Destroying the hub closes the sink the test still holds. Later calls on it must do nothing,
    // and the zero from runAll() shows that they did not even queue a task.
    hub.reset();
    EXPECT_FALSE(sink().isActive());
    sink().success(1);
    sink().endOfStream();
    EXPECT_EQ(tasks.runAll(), 0u);
}

}  // namespace
}  // namespace engine
