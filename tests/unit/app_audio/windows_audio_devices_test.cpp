/*
 * Tests WindowsAudioDevices against a scripted host in the same process. A LocalMessageHub joins
 * the two ends: the devices object calls from the app side, and FakeHost answers on the host side
 * and pushes events back. Replies and events arrive through the Qt event loop, so the tests use
 * await for results and waitUntil for events. The cases cover well-formed answers, malformed or
 * failed ones, overlapping calls, repeated listening and a hub with no host at all.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <deque>

#include "core/settings/windows_audio_devices.h"
#include "engine/async/qt_task_runner.h"
#include "engine/channels/event_channel.h"
#include "engine/channels/local_message_hub.h"
#include "engine/channels/method_channel.h"
#include "tests/support/await.h"

namespace {

using app::WasapiDevice;
using app::WindowsAudioDevices;
using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;
using testing_support::await;
using testing_support::waitUntil;

// Builds one well-formed device entry with all four fields; the failure cases below each break
// something about this shape.
EncodableValue record(const char* id, const char* label, const char* kind, bool isDefault) {
    return EncodableMap{{"deviceId", id}, {"label", label}, {"kind", kind}, {"isDefault", isDefault}};
}

// A host on the other end of the messenger: answers each method with what the test scripted
// and records the calls; serves the event channel and counts listens.
class FakeHost {
public:
    // Both handlers capture this, so the host has to stay at one address while they are installed.
    explicit FakeHost(engine::BinaryMessenger& hostSide) : methods_(hostSide, "tavrin.audio_devices"),
                                                          events_(hostSide, "tavrin.audio_devices.events") {
        methods_.setMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> r) {
            // Recorded before the lookup, so a call with no scripted answer shows up in calls as
            // well.
            calls.push_back(call);
            auto it = answers.find(call.method);
            if (it == answers.end()) return r->notImplemented();
            const MethodResponse& answer = it->second;
            if (answer.isSuccess()) return r->success(answer.value());
            if (answer.isError()) return r->error(answer.error());
            // Reached when the scripted answer is neither a success nor an error, which is how a
            // test scripts "not implemented" explicitly.
            r->notImplemented();
        });
        events_.setStreamHandler(engine::StreamHandler{
            [this](const EncodableValue&, std::unique_ptr<engine::EventSink> sink) -> std::optional<engine::MethodError> {
                ++listens;
                // Holding the sink is what makes listening() true and lets send() deliver; the
                // cancel handler below drops it again.
                sink_ = std::move(sink);
                return std::nullopt;
            },
            [this](const EncodableValue&) -> std::optional<engine::MethodError> {
                sink_.reset();
                return std::nullopt;
            }});
    }
    // Clears the handlers so that no later message reaches a destroyed host.
    ~FakeHost() {
        methods_.setMethodCallHandler({});
        events_.setStreamHandler({});
    }

    // An event sent while nobody listens is dropped, not kept for a later listener.
    void send(const EncodableValue& event) {
        if (sink_) sink_->success(event);
    }
    bool listening() const { return sink_ != nullptr; }

    std::map<std::string, MethodResponse> answers;
    std::vector<engine::MethodCall> calls;
    int listens = 0;

private:
    engine::MethodChannel methods_;
    engine::EventChannel events_;
    std::unique_ptr<engine::EventSink> sink_;
};

class WindowsAudioDevicesTest : public testing::Test {
protected:
    // The hub is declared first because the other two members are built on its ends; members are
    // destroyed in reverse order, so it also outlives them.
    engine::LocalMessageHub hub_{engine::qtTaskRunner()};
    FakeHost host_{hub_.hostSide()};
    WindowsAudioDevices devices_{&hub_.appSide()};
};

TEST_F(WindowsAudioDevicesTest, EnumerationKeepsTheHostsOrderAndFields) {
    host_.answers["enumerate"] = MethodResponse::success(EncodableList{
        record("{0.0.0.1}", "Speakers", "audiooutput", true), record("{0.0.0.2}", "", "audiooutput", false),
        record("{0.0.1.1}", "Microphone", "audioinput", true)});
    const std::vector<WasapiDevice> devices = await(devices_.enumerateDevices());
    // Stops the test on a wrong count, since the indexing below would otherwise run past the end.
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0], WasapiDevice("{0.0.0.1}", "Speakers", "audiooutput", true));
    EXPECT_EQ(devices[1], WasapiDevice("{0.0.0.2}", "", "audiooutput", false));
    EXPECT_EQ(devices[2], WasapiDevice("{0.0.1.1}", "Microphone", "audioinput", true));
    EXPECT_EQ(devices[2].toString(), "WasapiDevice(audioinput, Microphone, default=true)");
    // An empty label is kept as it is, which leaves nothing between the two commas.
    EXPECT_EQ(devices[1].toString(), "WasapiDevice(audiooutput, , default=false)");
    ASSERT_EQ(host_.calls.size(), 1u);
    // Enumeration passes no arguments, which the host sees as a null value.
    EXPECT_TRUE(host_.calls[0].arguments.isNull());
}

// One scripted answer that must not yield devices; the name becomes part of the test's name.
struct BadAnswer {
    const char* name;
    MethodResponse answer;
};

class EnumerationFailureTest : public WindowsAudioDevicesTest, public testing::WithParamInterface<BadAnswer> {};

TEST_P(EnumerationFailureTest, GivesAnEmptyList) {
    host_.answers["enumerate"] = GetParam().answer;
    EXPECT_TRUE(await(devices_.enumerateDevices()).empty());
}

// The valid record comes first on purpose: an empty result then proves that one bad entry discards
// the whole list instead of just being skipped.
EncodableValue withOneBadRecord(EncodableValue bad) {
    return EncodableList{record("{0.0.0.1}", "Speakers", "audiooutput", true), std::move(bad)};
}

// The first five answers spoil a single record, by a missing field, a wrong type, a null or an
// element that is no map. The last four have no usable list at all. The closing lambda names the
// tests, so each name must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Answers, EnumerationFailureTest,
    testing::Values(
        BadAnswer{"MissingLabel", MethodResponse::success(withOneBadRecord(
                                      EncodableMap{{"deviceId", "x"}, {"kind", "audioinput"}, {"isDefault", false}}))},
        BadAnswer{"DefaultAsInteger",
                  MethodResponse::success(withOneBadRecord(EncodableMap{
                      {"deviceId", "x"}, {"label", "Mic"}, {"kind", "audioinput"}, {"isDefault", 1}}))},
        BadAnswer{"IdAsInteger", MethodResponse::success(withOneBadRecord(EncodableMap{
                                     {"deviceId", 7}, {"label", "Mic"}, {"kind", "audioinput"}, {"isDefault", false}}))},
        BadAnswer{"LabelNull", MethodResponse::success(withOneBadRecord(EncodableMap{
                                   {"deviceId", "x"}, {"label", nullptr}, {"kind", "audioinput"}, {"isDefault", false}}))},
        BadAnswer{"ElementNotAMap", MethodResponse::success(withOneBadRecord(EncodableValue("x")))},
        BadAnswer{"AnswerNotAList", MethodResponse::success(EncodableMap{{"devices", EncodableList{}}})},
        BadAnswer{"AbsentAnswer", MethodResponse::success()},
        BadAnswer{"HostError", MethodResponse::failure("boom", "no audio")},
        BadAnswer{"NotImplemented", MethodResponse::notImplemented()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowsAudioDevicesTest, SetDefaultSendsIdAndKindAndReadsTheHostsBool) {
    struct Case {
        MethodResponse answer;
        bool expected;
    };
    // Only a real boolean true counts as success: the integer 1 is not converted, and an absent
    // value, an error or a missing method all read as false.
    const std::vector<Case> cases = {
        {MethodResponse::success(true), true},
        {MethodResponse::success(false), false},
        {MethodResponse::success(), false},
        {MethodResponse::success(1), false},
        {MethodResponse::failure("BAD_ARGS", "deviceId required"), false},
        {MethodResponse::notImplemented(), false},
    };
    for (const Case& c : cases) {
        host_.answers["setDefault"] = c.answer;
        EXPECT_EQ(await(devices_.setDefaultDevice("{0.0.1.1}", "audioinput")), c.expected) << c.answer.describe();
    }
    // back() on an empty vector is undefined, so this has to stop the test first.
    ASSERT_FALSE(host_.calls.empty());
    EXPECT_EQ(host_.calls.back().arguments,
              EncodableValue(EncodableMap{{"deviceId", "{0.0.1.1}"}, {"kind", "audioinput"}}));
}

TEST_F(WindowsAudioDevicesTest, DefaultIdAsksForTheCaptureFlow) {
    struct Case {
        MethodResponse answer;
        std::optional<QString> expected;
    };
    // An empty string is passed on as an id and differs from nullopt, which stands for an absent
    // value, a value of another type or a failed call.
    const std::vector<Case> cases = {
        {MethodResponse::success("{0.0.1.1}"), QString("{0.0.1.1}")},
        {MethodResponse::success(""), QString("")},
        {MethodResponse::success(), std::nullopt},
        {MethodResponse::success(3), std::nullopt},
        {MethodResponse::failure("boom"), std::nullopt},
        {MethodResponse::notImplemented(), std::nullopt},
    };
    for (const Case& c : cases) {
        host_.answers["getDefault"] = c.answer;
        EXPECT_EQ(await(devices_.getDefaultDeviceId()), c.expected) << c.answer.describe();
        // Calls pile up over the loop, so back() is the one this round made.
        EXPECT_EQ(host_.calls.back().arguments, EncodableValue(EncodableMap{{"kind", "audioinput"}}));
    }
}

TEST_F(WindowsAudioDevicesTest, CallsInFlightTogetherEachGetTheirOwnAnswer) {
    // A host that answers later, newest call first.
    engine::MethodChannel slow(hub_.hostSide(), "tavrin.audio_devices");
    // Holding the result objects keeps both calls unanswered until the test completes them in the
    // order it picks.
    std::deque<std::unique_ptr<engine::MethodResult>> pending;
    slow.setMethodCallHandler([&](const engine::MethodCall&, std::unique_ptr<engine::MethodResult> r) {
        pending.push_back(std::move(r));
    });
    // Both calls start before either is answered; awaiting the first here would hang, as nothing
    // has replied yet.
    auto first = devices_.enumerateDevices();
    auto second = devices_.enumerateDevices();
    ASSERT_TRUE(waitUntil([&] { return pending.size() == 2; }));
    // The second call is answered first. If replies were matched by order of arrival, the first
    // task would receive "b" and the checks below would fail.
    pending[1]->success(EncodableList{record("b", "B", "audioinput", false)});
    pending[0]->success(EncodableList{record("a", "A", "audiooutput", true)});
    const auto a = await(std::move(first));
    const auto b = await(std::move(second));
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[0].deviceId(), "a");
    EXPECT_EQ(b[0].deviceId(), "b");
    // The handler refers to the local pending, so it is removed before that goes out of scope.
    slow.setMethodCallHandler({});
}

TEST_F(WindowsAudioDevicesTest, ListeningTwiceDeliversEachChangeOnce) {
    QSignalSpy changes(&devices_, &WindowsAudioDevices::onDeviceChange);
    host_.send(EncodableMap{{"event", "deviceChange"}});  // nobody listens yet
    devices_.startListening();
    devices_.startListening();
    // The listen request travels through the event loop; events sent before it arrives would be
    // dropped.
    ASSERT_TRUE(waitUntil([&] { return host_.listening(); }));
    EXPECT_EQ(host_.listens, 1);

    // Three different payloads, one of them null, must give three signals: the content of an event
    // does not matter, only that it came.
    host_.send(EncodableMap{{"event", "deviceChange"}});
    host_.send(EncodableValue("anything at all"));
    host_.send(EncodableValue());
    ASSERT_TRUE(waitUntil([&] { return changes.size() == 3; }));
    // waitUntil returns as soon as the third signal is in, so this extra time lets a duplicate
    // delivery show itself.
    QTest::qWait(50);
    EXPECT_EQ(changes.size(), 3);
}

// With no handler on either channel, each call has to finish with its empty result rather than
// wait forever or throw.
TEST(WindowsAudioDevicesWithoutHostTest, LooksLikeAComputerWithoutEndpoints) {
    engine::LocalMessageHub hub(engine::qtTaskRunner());  // nothing serves the channels
    WindowsAudioDevices devices(&hub.appSide());
    EXPECT_TRUE(await(devices.enumerateDevices()).empty());
    EXPECT_FALSE(await(devices.setDefaultDevice("x", "audioinput")));
    EXPECT_EQ(await(devices.getDefaultDeviceId()), std::nullopt);
    QSignalSpy changes(&devices, &WindowsAudioDevices::onDeviceChange);
    devices.startListening();  // the failed listen is ignored
    // Gives the failed listen time to come back, so that a signal or crash caused by it would fall
    // within the test.
    QTest::qWait(50);
    EXPECT_EQ(changes.size(), 0);
}

}  // namespace
