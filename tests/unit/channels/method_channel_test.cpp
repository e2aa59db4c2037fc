/*
 * Checks method calls and their responses between two channels of the same name, one on each side
 * of a hub. invokeMethod() sends the encoded call, the handler on the other side answers through
 * its MethodResult, and the caller's callback gets a MethodResponse as the queue is drained. The
 * fixture's call() does this in one step; tests that look at the moments in between invoke and
 * drain by themselves.
 */
#include "engine/channels/method_channel.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "engine/channels/local_message_hub.h"
#include "tests/unit/channels/manual_task_runner.h"

namespace engine {
namespace {

using testing_support::ManualTaskRunner;

class MethodChannelTest : public ::testing::Test {
protected:
    // Calls |method| from the application side and returns the response once the queue drained.
    std::optional<MethodResponse> call(const std::string& method,
                                       const EncodableValue& arguments = {}) {
        // Stays nullopt if the callback did not run during the drain, so a comparison with an
        // expected response then fails.
        std::optional<MethodResponse> response;
        appChannel.invokeMethod(method, arguments,
                                [&](MethodResponse r) { response = std::move(r); });
        tasks.runAll();
        return response;
    }

    // The order of these members matters: the hub takes the queue's runner and each channel takes
    // a side of the hub, so they are built in this order and destroyed in reverse.
    ManualTaskRunner tasks;
    LocalMessageHub hub{tasks.runner()};
    MethodChannel hostChannel{hub.hostSide(), "tavrin.audio_devices"};
    MethodChannel appChannel{hub.appSide(), "tavrin.audio_devices"};
};

TEST_F(MethodChannelTest, HandlerAnswersReachTheCaller) {
    struct Case {
        const char* name;
        MethodChannel::MethodCallHandler handler;
        MethodResponse expected;
    };
    // A result destroyed unanswered and a missing handler both give notImplemented, so the caller
    // is not left waiting. Of several answers the first one counts: after error("first"),
    // success(1) and notImplemented() change nothing.
    const std::vector<Case> cases = {
        {"success",
         [](const MethodCall& call, std::unique_ptr<MethodResult> result) {
             result->success(call.arguments);
         },
         MethodResponse::success(EncodableMap{{"level", 0.5}})},
        {"success without value",
         [](const MethodCall&, std::unique_ptr<MethodResult> result) { result->success(); },
         MethodResponse::success()},
        {"error",
         [](const MethodCall&, std::unique_ptr<MethodResult> result) {
             result->error("busy", "in use", EncodableList{1});
         },
         MethodResponse::failure("busy", "in use", EncodableList{1})},
        {"not implemented",
         [](const MethodCall&, std::unique_ptr<MethodResult> result) { result->notImplemented(); },
         MethodResponse::notImplemented()},
        {"result dropped unanswered", [](const MethodCall&, std::unique_ptr<MethodResult>) {},
         MethodResponse::notImplemented()},
        {"first answer wins",
         [](const MethodCall&, std::unique_ptr<MethodResult> result) {
             result->error("first");
             result->success(1);
             result->notImplemented();
         },
         MethodResponse::failure("first")},
        {"no handler", {}, MethodResponse::notImplemented()},
    };
    for (const auto& c : cases) {
        // Replaces the handler of the previous case; the last case passes an empty one, which
        // leaves the channel without a handler.
        hostChannel.setMethodCallHandler(c.handler);
        EXPECT_EQ(call("get", EncodableMap{{"level", 0.5}}), c.expected) << c.name;
    }
}

TEST_F(MethodChannelTest, HandlerGetsTheCallAndTheResponseComesLater) {
    std::vector<MethodCall> calls;
    std::unique_ptr<MethodResult> pending;
    hostChannel.setMethodCallHandler(
        [&](const MethodCall& c, std::unique_ptr<MethodResult> result) {
            calls.push_back(c);
            // Keeping the result beyond the handler's return postpones the answer. If it were
            // destroyed here, the caller would get notImplemented.
            pending = std::move(result);
        });
    std::optional<MethodResponse> response;
    appChannel.invokeMethod("enumerate", EncodableList{"input"},
                            [&](MethodResponse r) { response = r; });
    EXPECT_TRUE(calls.empty());
    tasks.runAll();
    ASSERT_EQ(calls, (std::vector<MethodCall>{{"enumerate", EncodableList{"input"}}}));
    ASSERT_TRUE(pending);
    EXPECT_FALSE(response);

    pending->success("done");
    EXPECT_FALSE(response) << "the response must not arrive inside success()";
    tasks.runAll();
    EXPECT_EQ(response, MethodResponse::success("done"));
}

TEST_F(MethodChannelTest, TheHostCanCallTheApplicationToo) {
    appChannel.setMethodCallHandler([](const MethodCall& c, std::unique_ptr<MethodResult> result) {
        result->success(c.method + "!");
    });
    std::optional<MethodResponse> response;
    hostChannel.invokeMethod("ping", {}, [&](MethodResponse r) { response = r; });
    tasks.runAll();
    EXPECT_EQ(response, MethodResponse::success("ping!"));
}

TEST_F(MethodChannelTest, UndecodableBytesBecomeDecodeErrors) {
    bool handlerRan = false;
    hostChannel.setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
        handlerRan = true;
        result->success();
    });
    std::optional<MethodResponse> response;
    // Sends raw bytes under the channel's name, past the encoding in invokeMethod(). The host
    // channel must answer with an error envelope by itself, without running the handler.
    hub.appSide().send(appChannel.name(), {3, 1}, [&](ByteBuffer reply) {
        response = StandardMethodCodec::instance().decodeEnvelope(reply);
    });
    tasks.runAll();
    EXPECT_FALSE(handlerRan);
    ASSERT_TRUE(response && response->isError());
    EXPECT_EQ(response->error().code, kDecodeErrorCode);

    // A reply that is no envelope.
    hub.hostSide().setMessageHandler(hostChannel.name(), [](ByteBuffer, BinaryReply reply) {
        reply({9, 9});
    });
    const auto garbled = call("get");
    ASSERT_TRUE(garbled && garbled->isError());
    EXPECT_EQ(garbled->error().code, kDecodeErrorCode);
}

TEST_F(MethodChannelTest, InvokeWithoutCallbackStillDelivers) {
    int calls = 0;
    hostChannel.setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
        ++calls;
        result->success();
    });
    // Without a callback the handler's answer has nowhere to go, but the call itself must still be
    // delivered.
    appChannel.invokeMethod("fireAndForget");
    tasks.runAll();
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace engine
