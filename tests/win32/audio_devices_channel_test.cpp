/*
 * Drives the audio device channel from the application's end: method calls list the devices and
 * read or set the default, and an event stream reports changes. Events arrive through the message
 * loop, so the tests pump it before they look at results. Device changes are simulated by calling
 * the notifier's callbacks directly, in one test from another thread. Checks that need real
 * devices run only when the environment announces a Pulse server; without one the device list may
 * be empty.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "engine/channels/event_channel.h"
#include "host/win32/audio_devices_channel.h"
#include "tests/win32/support/channel_fixture.h"

namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using host::AudioDevicesChannel;
using win32_test::PumpFor;
using win32_test::PumpUntil;

constexpr char kMethods[] = "tavrin.audio_devices";
constexpr char kEvents[] = "tavrin.audio_devices.events";

class AudioDevicesChannelTest : public testing::Test {
protected:
    void SetUp() override { channel_ = AudioDevicesChannel::Create(&hub_.hub.hostSide()); }

    // An empty optional means that no answer came, so tests check for a response before they look
    // into it.
    std::optional<engine::MethodResponse> Call(const std::string& method, const EncodableValue& arguments = {}) {
        return hub_.Call(kMethods, method, arguments);
    }

    // Listens from the application's end and counts the events.
    engine::EventSubscription Listen(std::vector<EncodableValue>& events) {
        // The callback keeps a reference to the caller's vector, so the vector must outlive the
        // subscription; tests declare it first.
        auto subscription = engine::EventChannel(hub_.hub.appSide(), kEvents)
                                .listen({}, [&events](const EncodableValue& e) { events.push_back(e); });
        PumpFor(std::chrono::milliseconds(100));  // the listen reaches the host
        return subscription;
    }

    // Declared before the channel so that it is destroyed after it: the channel is registered on
    // this hub's host side.
    win32_test::HubOnThisThread hub_;
    std::unique_ptr<AudioDevicesChannel> channel_;
};

// Only the presence of the variable counts, not its value.
bool PulseServerRunning() { return std::getenv("QUENLO_TEST_PULSE") != nullptr; }

TEST_F(AudioDevicesChannelTest, EnumerateAnswersCompleteRecordsRenderFirst) {
    const auto response = Call("enumerate");
    ASSERT_TRUE(response && response->isSuccess()) << (response ? response->describe() : "no answer");
    ASSERT_TRUE(response->value().isList());
    const EncodableList& records = response->value().asList();
    if (PulseServerRunning()) {
        ASSERT_GE(records.size(), 2u) << "the test server has a null sink and a null source";
    }

    // Once a capture record has been seen, a later render record breaks the order.
    bool seenCapture = false;
    // Holds only kinds that have a flagged record, so a kind without a default passes and one with
    // two fails.
    std::map<std::string, int> defaultsPerKind;
    std::set<std::string> ids;
    for (const EncodableValue& record : records) {
        ASSERT_TRUE(record.isMap());
        // Exactly four fields, so an additional one fails here as well as a missing one.
        ASSERT_EQ(record.asMap().size(), 4u);
        // These checks are fatal because the code below reads the fields as these types without
        // asking again.
        ASSERT_TRUE(record.find("deviceId") && record.find("deviceId")->isString());
        ASSERT_TRUE(record.find("label") && record.find("label")->isString());
        ASSERT_TRUE(record.find("kind") && record.find("kind")->isString());
        ASSERT_TRUE(record.find("isDefault") && record.find("isDefault")->isBool());
        const std::string& kind = record.find("kind")->asString();
        ASSERT_TRUE(kind == "audiooutput" || kind == "audioinput") << kind;
        if (kind == "audioinput") seenCapture = true;
        EXPECT_FALSE(kind == "audiooutput" && seenCapture) << "render endpoints come first";
        if (record.find("isDefault")->asBool()) ++defaultsPerKind[kind];
        // A repeated id is stored once, which leaves the set smaller than the list in the check at
        // the end.
        ids.insert(record.find("deviceId")->asString());
    }
    for (const auto& [kind, count] : defaultsPerKind) EXPECT_EQ(count, 1) << kind << " has one default";
    const char* outLabel = std::getenv("QUENLO_TEST_PULSE_OUT_LABEL");
    const char* inLabel = std::getenv("QUENLO_TEST_PULSE_IN_LABEL");
    if (PulseServerRunning() && outLabel && inLabel) {
        // The null devices build_and_test.sh adds to the test server, by their descriptions.
        auto hasLabel = [&](const char* kind, const char* part) {
            for (const EncodableValue& record : records) {
                // The label only has to contain the description, since the system may put more
                // text around it.
                if (record.find("kind")->asString() == kind &&
                    record.find("label")->asString().find(part) != std::string::npos) {
                    return true;
                }
            }
            return false;
        };
        EXPECT_TRUE(hasLabel("audiooutput", outLabel));
        EXPECT_TRUE(hasLabel("audioinput", inLabel));
    }
    EXPECT_EQ(ids.size(), records.size()) << "ids are unique";
}

TEST_F(AudioDevicesChannelTest, GetDefaultMatchesTheFlaggedRecordOfItsFlow) {
    const auto listing = Call("enumerate");
    ASSERT_TRUE(listing && listing->isSuccess());
    // Both kinds start out empty: when no record of a kind is flagged, getDefault must answer an
    // empty string, not an error.
    std::map<std::string, std::string> flagged{{"audiooutput", ""}, {"audioinput", ""}};
    for (const EncodableValue& record : listing->value().asList()) {
        if (record.find("isDefault")->asBool()) {
            flagged[record.find("kind")->asString()] = record.find("deviceId")->asString();
        }
    }
    struct Case {
        EncodableValue arguments;
        const char* flow;
    };
    // Only a map whose kind is "audioinput" selects the capture side. An absent kind, a null, a
    // number or a bare string all fall back to output.
    const std::vector<Case> cases = {
        {EncodableMap{{"kind", "audioinput"}}, "audioinput"},
        {EncodableMap{{"kind", "audiooutput"}}, "audiooutput"},
        {EncodableMap{}, "audiooutput"},
        {EncodableValue(), "audiooutput"},
        {EncodableMap{{"kind", 7}}, "audiooutput"},
        {EncodableValue("audioinput"), "audiooutput"},  // not a map
    };
    for (const Case& c : cases) {
        const auto response = Call("getDefault", c.arguments);
        ASSERT_TRUE(response && response->isSuccess());
        ASSERT_TRUE(response->value().isString());
        EXPECT_EQ(response->value().asString(), flagged[c.flow]) << c.flow;
    }
    // Without this check, an empty default matching an empty flag would pass even though the
    // server has a source.
    if (PulseServerRunning()) {
        EXPECT_FALSE(flagged["audioinput"].empty());
    }
}

TEST_F(AudioDevicesChannelTest, SetDefaultRefusesBadArguments) {
    struct Case {
        EncodableValue arguments;
        const char* message;
    };
    // The argument's type is checked first, then the id. A missing, an empty and a non-string id
    // share one message. Unlike getDefault, this method has no fallback for arguments that are not
    // a map.
    const std::vector<Case> cases = {
        {EncodableList{EncodableValue("id")}, "expected map"},
        {EncodableValue(), "expected map"},
        {EncodableValue("id"), "expected map"},
        {EncodableMap{{"kind", "audioinput"}}, "deviceId required"},
        {EncodableMap{{"deviceId", ""}, {"kind", "audioinput"}}, "deviceId required"},
        {EncodableMap{{"deviceId", 12}}, "deviceId required"},
    };
    for (const Case& c : cases) {
        const auto response = Call("setDefault", c.arguments);
        ASSERT_TRUE(response && response->isError()) << c.message;
        EXPECT_EQ(response->error().code, "BAD_ARGS");
        EXPECT_EQ(response->error().message, std::optional<std::string>(c.message));
        EXPECT_TRUE(response->error().details.isNull());
    }
}

TEST_F(AudioDevicesChannelTest, SetDefaultAnswersABool) {
    // An id the system does not know cannot become the default.
    const auto unknown = Call("setDefault", EncodableMap{{"deviceId", "{0.0.0.00000000}.{unknown}"}, {"kind", "x"}});
    // A default that could not be set is a successful answer holding false; errors are kept for
    // malformed arguments. The kind "x" is not refused either.
    ASSERT_TRUE(unknown && unknown->isSuccess());
    EXPECT_EQ(unknown->value(), EncodableValue(false));
}

TEST_F(AudioDevicesChannelTest, OtherMethodsAreNotImplemented) {
    // Method names are case-sensitive: this differs from the real one only in its capital E.
    const auto response = Call("Enumerate");
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->isNotImplemented());
}

TEST_F(AudioDevicesChannelTest, NotificationsFromOtherThreadsBecomeEventsInOrder) {
    ASSERT_NE(channel_->notifier(), nullptr) << "Core Audio's enumerator is there under Wine";
    std::vector<EncodableValue> events;
    auto subscription = Listen(events);

    // Fetched on this thread, so that the other thread touches the notifier and not the channel.
    AudioDevicesChannel::Notifier* notifier = channel_->notifier();
    std::thread system([notifier] {
        notifier->OnDeviceAdded(L"{new}");
        notifier->OnDeviceStateChanged(L"{new}", DEVICE_STATE_ACTIVE);
        notifier->OnPropertyValueChanged(L"{new}", PROPERTYKEY{});  // volume or name: no event
        notifier->OnDefaultDeviceChanged(eRender, eConsole, L"{new}");
        notifier->OnDeviceRemoved(L"{old}");
    });
    // No messages are pumped during the join, so a callback that waited for this thread would hang
    // here. The callbacks have to queue their work and return.
    system.join();
    // Waits for at least four, then pumps on, so that a surplus event from the property change
    // would still be caught.
    ASSERT_TRUE(PumpUntil([&] { return events.size() >= 4; }));
    PumpFor(std::chrono::milliseconds(100));
    ASSERT_EQ(events.size(), 4u);
    // The events are all alike and name no device, so a listener has to enumerate again to learn
    // what changed.
    for (const EncodableValue& event : events) EXPECT_EQ(event, EncodableValue(EncodableMap{{"event", "deviceChange"}}));
}

TEST_F(AudioDevicesChannelTest, NotificationsWithoutListenerOrAfterCancelAreDropped) {
    ASSERT_NE(channel_->notifier(), nullptr);
    channel_->notifier()->OnDeviceAdded(L"{a}");
    PumpFor(std::chrono::milliseconds(100));

    std::vector<EncodableValue> events;
    auto subscription = Listen(events);
    EXPECT_TRUE(events.empty()) << "what happened before the listen is not replayed";

    // Shows that the stream delivers, so the silence after the cancel is due to the cancel.
    channel_->notifier()->OnDeviceAdded(L"{b}");
    ASSERT_TRUE(PumpUntil([&] { return events.size() == 1; }));

    subscription.cancel();
    // Gives the cancel time to reach the host before the next notification.
    PumpFor(std::chrono::milliseconds(100));
    channel_->notifier()->OnDeviceAdded(L"{c}");
    PumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(AudioDevicesChannelTest, NotifierAnswersOnlyItsInterfaces) {
    AudioDevicesChannel::Notifier* notifier = channel_->notifier();
    ASSERT_NE(notifier, nullptr);
    void* object = nullptr;
    EXPECT_EQ(notifier->QueryInterface(__uuidof(IMMNotificationClient), &object), S_OK);
    // The pointer is compared as the interface asked for, because a COM object's interfaces may
    // lie at different addresses.
    EXPECT_EQ(object, static_cast<IMMNotificationClient*>(notifier));
    EXPECT_EQ(notifier->Release(), 1u) << "QueryInterface took one reference; the channel keeps its own";
    EXPECT_EQ(notifier->QueryInterface(__uuidof(IUnknown), &object), S_OK);
    notifier->Release();
    // Starts from a non-null value to show that a refused query also clears the pointer, as COM
    // demands.
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(notifier->QueryInterface(__uuidof(IMMDeviceEnumerator), &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
}

TEST_F(AudioDevicesChannelTest, DestroyedChannelAnswersNothingAndRunsNoQueuedTask) {
    ASSERT_NE(channel_->notifier(), nullptr);
    std::vector<EncodableValue> events;
    auto subscription = Listen(events);
    channel_->notifier()->OnDeviceAdded(L"{queued}");  // queued, not yet run
    // Nothing has been pumped since the notification, so its task is still waiting when the
    // channel goes.
    channel_.reset();
    PumpFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(events.empty());

    // The hub outlives the channel, so the call still gets an answer, but one that says no handler
    // is there.
    const auto response = Call("enumerate");
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->isNotImplemented()) << "the handler is withdrawn";
}

}  // namespace
