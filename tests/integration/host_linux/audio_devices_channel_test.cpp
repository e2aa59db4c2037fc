/*
 * Tests the host's audio device channel by sending it raw method calls and comparing the encoded
 * answers with what pactl says about the same PulseAudio server. Calls and events cross a hub that
 * queues them on the Qt thread, so answers arrive only while the event loop runs. Tests that need
 * the server take a lock across processes and add null devices that are unloaded at scope end. Bad
 * arguments, an unreachable server and a destroyed channel are covered without relying on a
 * running server.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <cstdlib>

#include "engine/channels/event_channel.h"
#include "host/linux/audio_devices_channel.h"
#include "tests/integration/host_linux/host_fixture.h"
#include "tests/support/missing_service.h"

namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using host::AudioDevicesChannel;
using testing_support::waitUntil;

constexpr char kMethods[] = "tavrin.audio_devices";
constexpr char kEvents[] = "tavrin.audio_devices.events";
// Null devices the tests add to the session's server.
constexpr char kTestSink[] = "quenlo_host_test_out";
constexpr char kTestSource[] = "quenlo_host_test_in";

// Only the presence of the variable counts, not its value, and no connection is tried.
bool pulseServerRunning() { return std::getenv("QUENLO_TEST_PULSE") != nullptr; }

// Any failure to run the tool shows as an empty string, which is what PulseModule::loaded() tests
// for.
QString pactl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(30000);  // generous: a loaded machine can be slow to answer
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A module loaded on the test server for one test, unloaded again at the end.
class PulseModule {
public:
    // Keeps the index that load-module prints, since that is what unload-module takes. It stays
    // empty if loading failed, and the destructor then has nothing to undo.
    explicit PulseModule(const QStringList& arguments) { module_ = pactl(QStringList{"load-module"} + arguments); }
    ~PulseModule() {
        if (!module_.isEmpty()) pactl({"unload-module", module_});
    }
    bool loaded() const { return !module_.isEmpty(); }

private:
    QString module_;
};

// The object is built directly in the caller's variable. A copy would hold the same index, and its
// destructor would unload the module while the caller still uses it.
PulseModule extraSink() {
    return PulseModule({"module-null-sink", "sink_name=quenlo_extra_out", "sink_properties=device.description=QuenloExtra"});
}

// The result points into the given list and is valid only as long as that list lives. Records
// without a deviceId are passed over, and no match gives nullptr.
const EncodableValue* findRecord(const EncodableList& records, const std::string& id) {
    for (const EncodableValue& r : records) {
        if (r.find("deviceId") && r.find("deviceId")->asString() == id) return &r;
    }
    return nullptr;
}

class AudioDevicesChannelTest : public testing::Test {
protected:
    void SetUp() override {
        // Taken before the channel exists. Without a server there is nothing to share, so the
        // argument test runs unlocked.
        if (pulseServerRunning()) serverLock_ = std::make_unique<host_test::PulseServerLock>();
        channel_ = std::make_unique<AudioDevicesChannel>(&hub_.hub.hostSide());
    }

    std::optional<engine::MethodResponse> call(const std::string& method, const EncodableValue& arguments = {}) {
        return hub_.call(kMethods, method, arguments);
    }

    // A failed call is recorded as a test failure but does not stop the test: the caller gets an
    // empty list and goes on.
    EncodableList enumerate() {
        const auto response = call("enumerate");
        EXPECT_TRUE(response && response->isSuccess());
        return response && response->value().isList() ? response->value().asList() : EncodableList{};
    }

    // Members are destroyed in reverse, so the channel leaves the hub first and the lock is given
    // up last.
    std::unique_ptr<host_test::PulseServerLock> serverLock_;
    host_test::QtHub hub_;
    std::unique_ptr<AudioDevicesChannel> channel_;
};

// Runs without a PulseAudio server, which is how it shows that the refusal comes from the
// arguments alone. A deviceId that is missing, empty or not a string gets the same message.
TEST_F(AudioDevicesChannelTest, SetDefaultRefusesBadArgumentsBeforeAskingTheServer) {
    struct Case {
        EncodableValue arguments;
        const char* message;
    };
    const std::vector<Case> cases = {
        {EncodableList{EncodableValue("id")}, "expected map"},
        {EncodableValue(), "expected map"},
        {EncodableMap{{"kind", "audioinput"}}, "deviceId required"},
        {EncodableMap{{"deviceId", ""}}, "deviceId required"},
        {EncodableMap{{"deviceId", true}}, "deviceId required"},
    };
    for (const Case& c : cases) {
        const auto response = call("setDefault", c.arguments);
        ASSERT_TRUE(response && response->isError()) << c.message;
        EXPECT_EQ(response->error().code, "BAD_ARGS");
        EXPECT_EQ(response->error().message, std::optional<std::string>(c.message));
    }
    // An unknown method is answered as not implemented, which is distinct from an error.
    const auto other = call("listDevices");
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->isNotImplemented());
}

TEST_F(AudioDevicesChannelTest, ListsSinksThenNonMonitorSourcesWithTheirDefaults) {
    if (!pulseServerRunning()) QUENLO_MISSING("the test session's PulseAudio server");
    PulseModule sinkModule({"module-null-sink", QString("sink_name=") + kTestSink,
                            "sink_properties=device.description=QuenloHostTestOut"});
    PulseModule sourceModule({"module-null-source", QString("source_name=") + kTestSource,
                              "description=QuenloHostTestIn"});
    ASSERT_TRUE(sinkModule.loaded() && sourceModule.loaded());
    const EncodableList records = enumerate();
    bool seenInput = false;
    for (const EncodableValue& r : records) {
        // Four entries here and four keys found below mean that a record holds exactly those keys
        // and no others.
        ASSERT_EQ(r.asMap().size(), 4u);
        ASSERT_TRUE(r.find("deviceId")->isString() && r.find("label")->isString() && r.find("kind")->isString() &&
                    r.find("isDefault")->isBool());
        const std::string& kind = r.find("kind")->asString();
        // From the first input on, any output is out of order: output, output, input passes, while
        // output, input, output fails at the third record.
        if (kind == "audioinput") seenInput = true;
        EXPECT_FALSE(kind == "audiooutput" && seenInput) << "sinks come first";
        EXPECT_EQ(r.find("deviceId")->asString().find(".monitor"), std::string::npos) << "monitors are not inputs";
    }
    const EncodableValue* sink = findRecord(records, kTestSink);
    const EncodableValue* source = findRecord(records, kTestSource);
    ASSERT_TRUE(sink && source);
    EXPECT_EQ(sink->find("kind")->asString(), "audiooutput");
    EXPECT_EQ(sink->find("label")->asString(), "QuenloHostTestOut");
    EXPECT_EQ(source->find("kind")->asString(), "audioinput");
    EXPECT_EQ(source->find("label")->asString(), "QuenloHostTestIn");
    // PulseAudio gives each sink a source named after it with ".monitor" added, so loading the
    // test sink also creates the one looked for here.
    EXPECT_EQ(findRecord(records, std::string(kTestSink) + ".monitor"), nullptr);

    const std::string defaultSink = pactl({"get-default-sink"}).toStdString();
    const std::string defaultSource = pactl({"get-default-source"}).toStdString();
    for (const EncodableValue& r : records) {
        const std::string& id = r.find("deviceId")->asString();
        // Sinks and sources share one list, so up to two records can be marked: the default of
        // each kind.
        EXPECT_EQ(r.find("isDefault")->asBool(), id == defaultSink || id == defaultSource) << id;
    }

    struct Case {
        EncodableValue arguments;
        std::string expected;
    };
    // The last case sends no arguments and gets the sink, so output is the kind assumed when none
    // is given.
    for (const Case& c : std::vector<Case>{{EncodableMap{{"kind", "audioinput"}}, defaultSource},
                                           {EncodableMap{{"kind", "audiooutput"}}, defaultSink},
                                           {EncodableValue(), defaultSink}}) {
        const auto response = call("getDefault", c.arguments);
        ASSERT_TRUE(response && response->isSuccess());
        EXPECT_EQ(response->value(), EncodableValue(c.expected));
    }
}

TEST_F(AudioDevicesChannelTest, SetDefaultSwitchesTheSinkOrSourceItNames) {
    if (!pulseServerRunning()) QUENLO_MISSING("the test session's PulseAudio server");
    // Read before the modules load, so the values restored at the end are not devices of this
    // test.
    const QString savedSink = pactl({"get-default-sink"});
    const QString savedSource = pactl({"get-default-source"});
    PulseModule extra = extraSink();
    PulseModule source({"module-null-source", QString("source_name=") + kTestSource});
    ASSERT_TRUE(extra.loaded() && source.loaded());

    auto response = call("setDefault", EncodableMap{{"deviceId", "quenlo_extra_out"}, {"kind", "audiooutput"}});
    ASSERT_TRUE(response && response->isSuccess());
    EXPECT_EQ(response->value(), EncodableValue(true));
    // Checked on the server itself, because the channel's "true" alone would not prove the switch.
    EXPECT_EQ(pactl({"get-default-sink"}), "quenlo_extra_out");

    // The id alone names the device: "kind" has no effect.
    response = call("setDefault", EncodableMap{{"deviceId", kTestSource}, {"kind", "audiooutput"}});
    ASSERT_TRUE(response && response->isSuccess());
    EXPECT_EQ(response->value(), EncodableValue(true));
    EXPECT_EQ(pactl({"get-default-source"}).toStdString(), kTestSource);

    // An unknown device is a valid question with the answer false, not an error as with malformed
    // arguments.
    response = call("setDefault", EncodableMap{{"deviceId", "no_such_device"}});
    ASSERT_TRUE(response && response->isSuccess());
    EXPECT_EQ(response->value(), EncodableValue(false));

    // Restored while both test devices still exist; the modules unload only afterwards, when the
    // function's locals are destroyed.
    pactl({"set-default-sink", savedSink});
    pactl({"set-default-source", savedSource});
}

TEST_F(AudioDevicesChannelTest, DeviceChangesBecomeEventsWhileSomeoneListens) {
    if (!pulseServerRunning()) QUENLO_MISSING("the test session's PulseAudio server");
    // Declared before the subscription, whose callback writes into it by reference.
    std::vector<EncodableValue> events;
    auto subscription =
        engine::EventChannel(hub_.hub.appSide(), kEvents).listen({}, [&](const EncodableValue& e) { events.push_back(e); });
    enumerate();  // the server has answered once: the subscription is in place
    PulseModule sink({"module-null-sink", QString("sink_name=") + kTestSink});
    ASSERT_TRUE(sink.loaded());
    {
        // The inner scope makes two changes, a sink that appears and one that goes when the block
        // ends.
        PulseModule extra = extraSink();
        ASSERT_TRUE(extra.loaded());
        ASSERT_TRUE(waitUntil([&] { return !events.empty(); }));
    }
    // Events carry no detail of what changed; a listener has to enumerate again to find out.
    for (const EncodableValue& e : events) EXPECT_EQ(e, EncodableValue(EncodableMap{{"event", "deviceChange"}}));

    // A volume change is a property of a device, not a device change.
    ASSERT_TRUE(waitUntil([&] {
        // True only after 300 ms without a new event: if the count goes from 3 to 4 during the
        // pause, the check runs again. A late event from the unloaded sink would otherwise be
        // blamed on the volume change.
        const size_t before = events.size();
        QTest::qWait(300);
        return events.size() == before;
    }));
    const size_t settled = events.size();
    pactl({"set-sink-volume", kTestSink, "50%"});
    QTest::qWait(500);
    EXPECT_EQ(events.size(), settled);

    subscription.cancel();
    // Cancelling travels through the hub's queue like any call, so the host needs a moment to hear
    // of it before the next device appears.
    QTest::qWait(100);
    PulseModule afterCancel = extraSink();
    QTest::qWait(500);
    EXPECT_EQ(events.size(), settled) << "no event after cancel";
}

TEST(AudioDevicesWithoutServerTest, AnswersNothingQuicklyAndSendsNoEvents) {
    // A server address where nothing listens.
    const QByteArray saved = qgetenv("PULSE_SERVER");
    // Set before the channel is created, so that it cannot reach a real server first.
    qputenv("PULSE_SERVER", "unix:/nonexistent/quenlo/pulse/native");
    host_test::QtHub hub;
    auto channel = std::make_unique<AudioDevicesChannel>(&hub.hub.hostSide());
    std::vector<EncodableValue> events;
    auto subscription =
        engine::EventChannel(hub.hub.appSide(), kEvents).listen({}, [&](const EncodableValue& e) { events.push_back(e); });

    QElapsedTimer clock;
    clock.start();
    const auto list = hub.call(kMethods, "enumerate");
    const auto id = hub.call(kMethods, "getDefault", EncodableMap{{"kind", "audioinput"}});
    const auto set = hub.call(kMethods, "setDefault", EncodableMap{{"deviceId", "any_sink"}});
    // The limit covers all three calls together, while a single unanswered call would take the
    // full 5 seconds of its timeout.
    EXPECT_LT(clock.elapsed(), 2000) << "no waiting for a server that is not there";
    ASSERT_TRUE(list && id && set);
    EXPECT_EQ(list->value(), EncodableValue(EncodableList{}));
    EXPECT_EQ(id->value(), EncodableValue(""));
    EXPECT_EQ(set->value(), EncodableValue(false));
    EXPECT_TRUE(events.empty());

    // Destroyed before the variable is restored, so that it never sees the real server's address.
    channel.reset();
    // Tells a variable that was not set, a null array, from one set to an empty text, and restores
    // each as it was.
    if (saved.isNull()) {
        qunsetenv("PULSE_SERVER");
    } else {
        qputenv("PULSE_SERVER", saved);
    }
}

TEST(AudioDevicesChannelLifetimeTest, DestroyedChannelAnswersCallsStillDue) {
    host_test::QtHub hub;
    auto channel = std::make_unique<AudioDevicesChannel>(&hub.hub.hostSide());
    std::optional<engine::MethodResponse> response;
    // Uses the method channel directly because QtHub::call would wait for the answer, leaving no
    // chance to destroy the host channel in between.
    engine::MethodChannel(hub.hub.appSide(), kMethods).invokeMethod("enumerate", {}, [&](engine::MethodResponse r) {
        response = std::move(r);
    });
    // Let the call reach the host, then take the channel away before the server answers.
    QCoreApplication::processEvents();
    channel.reset();
    // The call that was pending must still be answered, or the application's end would wait
    // forever.
    ASSERT_TRUE(waitUntil([&] { return response.has_value(); }));
    EXPECT_FALSE(response->isError());
    // A call made after the channel is gone finds no handler, so the hub's own reply comes back.
    const auto after = hub.call(kMethods, "enumerate");
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->isNotImplemented());
}

}  // namespace
