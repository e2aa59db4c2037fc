/*
 * Runs DeviceSettings against a scripted audio host, a fake media hub and an in-memory preference
 * store. A typical test scripts the host's answers, stores some choices, loads the settings, and
 * then compares three places: the values the settings report, what remains in the store, and which
 * calls reached the host or the media hub. The answers have to be in place before loading, because
 * loading is what triggers the listing and the applying of devices. The remaining tests cover the
 * monitor lists, which are stored as JSON text, and the options built for a media room.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "core/settings/device_settings.h"
#include "core/settings/windows_audio_devices.h"
#include "engine/async/qt_task_runner.h"
#include "engine/channels/local_message_hub.h"
#include "engine/channels/method_channel.h"
#include "engine/media/fake/fake_media_hub.h"
#include "engine/storage/preference_store.h"
#include "tests/support/await.h"

namespace app {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;
using engine::media::MediaDevice;
using engine::media::MediaDeviceKind;
using testing_support::await;
using testing_support::waitUntil;

// The label repeats the id, and no endpoint claims to be the default, so the tests depend on id
// and kind alone.
EncodableValue endpoint(const char* id, const char* kind) {
    return EncodableMap{{"deviceId", id}, {"label", id}, {"kind", kind}, {"isDefault", false}};
}

// The host's audio channel: scripted answers per method; the "setDefault" calls are recorded.
// Without an answer a method is not implemented, as on a secondary window's engine.
class FakeAudioHost {
public:
    explicit FakeAudioHost(engine::BinaryMessenger& side) : channel_(side, "tavrin.audio_devices") {
        channel_.setMethodCallHandler(
            [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> r) {
                // Recorded before the answer is looked up, so a call that is refused or not
                // implemented still shows in defaults.
                if (call.method == "setDefault") {
                    const EncodableValue* id = call.arguments.find("deviceId");
                    const std::string* text = id ? id->get_if<std::string>() : nullptr;
                    // A missing or non-text deviceId is recorded as a null string, so the call is
                    // still counted.
                    defaults.push_back(text ? QString::fromStdString(*text) : QString());
                }
                // Looked up at call time, so a test may fill answers after the fixture has been
                // built, as long as the call has not yet come.
                const auto it = answers.find(call.method);
                if (it == answers.end()) return r->notImplemented();
                if (it->second.isError()) return r->error(it->second.error());
                r->success(it->second.value());
            });
    }
    // The handler captures this; removing it keeps the channel from calling into a destroyed host.
    ~FakeAudioHost() { channel_.setMethodCallHandler({}); }

    std::map<std::string, MethodResponse> answers;
    std::vector<QString> defaults;

private:
    engine::MethodChannel channel_;
};

class DeviceSettingsTest : public ::testing::Test {
protected:
    // A run's start with these stored choices; waits until both apply steps are done.
    void start(std::initializer_list<std::pair<const char*, QString>> stored) {
        // Each write is awaited, so the store is complete before load() reads it.
        for (const auto& [key, value] : stored) await(prefs_->setString(QLatin1String(key), value));
        await(settings_.load(prefs_));
        settle();
    }
    // Runs the event loop for 50 ms, because replies travel through the hub's task runner and
    // arrive only while events are processed. SpeakerFallbackTest has a longer chain of replies
    // and waits for a condition on top of this.
    void settle() { QTest::qWait(50); }

    // The order of these members matters: the hub is built first and destroyed last, since host_
    // and audio_ hold its two sides. settings_ comes last because its callbacks reach audio_ and
    // media_, so it is gone before they are.
    engine::LocalMessageHub hub_{engine::qtTaskRunner()};
    FakeAudioHost host_{hub_.hostSide()};
    WindowsAudioDevices audio_{&hub_.appSide()};
    std::shared_ptr<engine::media::FakeMediaHub> media_ =
        std::make_shared<engine::media::FakeMediaHub>();
    std::shared_ptr<engine::PreferenceStore> prefs_ = engine::PreferenceStore::inMemory();
    // DeviceSettings receives functions that return its collaborators, not the objects themselves.
    // Both lambdas capture the fixture, which therefore has to outlive settings_.
    DeviceSettings settings_{[this]() -> WindowsAudioDevices& { return audio_; },
                             [this] { return media_; }};
};

struct NoAnswerCase {
    const char* name;
    std::optional<MethodResponse> enumerate;  // none: the channel does not exist
};

class DeviceSettingsNoAnswerTest : public DeviceSettingsTest,
                                   public ::testing::WithParamInterface<NoAnswerCase> {};

// Losing the saved devices because the host could not list them would make the user pick them
// again after every such start (every secondary window's start, for one).
TEST_P(DeviceSettingsNoAnswerTest, KeepsTheSavedMicrophoneAndSpeaker) {
    // With no entry, FakeAudioHost replies notImplemented, which is how the NoChannel case comes
    // about.
    if (GetParam().enumerate) host_.answers["enumerate"] = *GetParam().enumerate;
    start({{DeviceSettings::kMicKey, "mic-1"}, {DeviceSettings::kSpeakerKey, "spk-1"}});

    EXPECT_EQ(settings_.micId(), QString("mic-1"));
    EXPECT_EQ(settings_.speakerId(), QString("spk-1"));
    // The store is checked as well as the memory: a choice kept in memory but removed from the
    // store would be lost at the next start.
    EXPECT_EQ(prefs_->getString(DeviceSettings::kMicKey), QString("mic-1"));
    EXPECT_EQ(prefs_->getString(DeviceSettings::kSpeakerKey), QString("spk-1"));
}

// Four ways of learning nothing about the devices. The malformed record has a deviceId but neither
// label nor kind, and an empty list counts as no answer too, not as proof that everything was
// unplugged. The names become part of the test names, so they have to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Hosts, DeviceSettingsNoAnswerTest,
    ::testing::Values(NoAnswerCase{"NoChannel", std::nullopt},
                      NoAnswerCase{"ChannelError",
                                   MethodResponse::failure(engine::MethodError{"E", "boom", {}})},
                      NoAnswerCase{"MalformedRecord",
                                   MethodResponse::success(EncodableList{EncodableMap{{"deviceId", "x"}}})},
                      NoAnswerCase{"EmptyList", MethodResponse::success(EncodableList{})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceSettingsTest, ForgetsAnUnpluggedDeviceWhenTheHostListedItsEndpoints) {
    // The list is usable and holds a speaker, spk-2, but not the saved spk-1; this is what
    // separates an unplugged device from a host that gave no answer.
    host_.answers["enumerate"] = MethodResponse::success(
        EncodableList{endpoint("spk-2", "audiooutput"), endpoint("mic-1", "audioinput")});
    host_.answers["setDefault"] = MethodResponse::success(true);
    start({{DeviceSettings::kMicKey, "mic-1"}, {DeviceSettings::kSpeakerKey, "spk-1"}});

    EXPECT_EQ(settings_.speakerId(), std::nullopt);
    // Forgetting removes the key altogether, unlike clearing a microphone by hand, which stores an
    // empty string.
    EXPECT_FALSE(prefs_->contains(DeviceSettings::kSpeakerKey));
    EXPECT_EQ(settings_.micId(), QString("mic-1"));
    // The unplugged speaker changed no default; the microphone became the default.
    EXPECT_EQ(host_.defaults, std::vector<QString>{"mic-1"});
}

TEST_F(DeviceSettingsTest, AMicrophoneIdOfTheOtherKindCountsAsUnplugged) {
    // The id "x" does exist, but as an output; a microphone is looked for among the inputs only,
    // so the saved choice is dropped.
    host_.answers["enumerate"] = MethodResponse::success(EncodableList{endpoint("x", "audiooutput")});
    start({{DeviceSettings::kMicKey, "x"}});
    EXPECT_EQ(settings_.micId(), std::nullopt);
    EXPECT_FALSE(prefs_->contains(DeviceSettings::kMicKey));
}

TEST_F(DeviceSettingsTest, AClearedMicrophoneIsStoredEmptyAndAppliesNothingAfterARestart) {
    // load() hands over the store, so it has to come before setMic(), which writes to it.
    await(settings_.load(prefs_));
    await(settings_.setMic(QString("")));
    EXPECT_EQ(settings_.micId(), std::nullopt);
    EXPECT_EQ(prefs_->getString(DeviceSettings::kMicKey), QString(""));

    // A second instance on the same store stands for the next run of the program.
    DeviceSettings restarted{[this]() -> WindowsAudioDevices& { return audio_; }, [this] { return media_; }};
    await(restarted.load(prefs_));
    settle();
    // After a restart the stored empty string comes back as an empty id, whereas the instance that
    // cleared it reports no value. Code that reads micId() has to treat both as no microphone
    // chosen.
    EXPECT_EQ(restarted.micId(), QString(""));
    // The host records setDefault even when it has no answer for it, so an empty list proves that
    // no call was made.
    EXPECT_TRUE(host_.defaults.empty());
}

struct SpeakerFallbackCase {
    const char* name;
    bool mediaListsIt;
    QString expectedOutput;
};

class SpeakerFallbackTest : public DeviceSettingsTest,
                            public ::testing::WithParamInterface<SpeakerFallbackCase> {};

TEST_P(SpeakerFallbackTest, RoutesTheMediaOutputWhenTheSystemDefaultCannotBeSet) {
    // The host has to list spk-1, or the saved speaker would be forgotten before any fallback
    // could be tried.
    host_.answers["enumerate"] = MethodResponse::success(EncodableList{endpoint("spk-1", "audiooutput")});
    // The call itself succeeds and carries false: a refusal, not a channel error.
    host_.answers["setDefault"] = MethodResponse::success(false);
    QList<MediaDevice> devices{{"cam", "Camera", MediaDeviceKind::VideoInput}};
    if (GetParam().mediaListsIt) devices << MediaDevice{"spk-1", "Speakers", MediaDeviceKind::AudioOutput};
    media_->setDevices(devices);

    start({{DeviceSettings::kSpeakerKey, "spk-1"}});
    // Listing, the refused default and the media routing are three round trips.
    waitUntil([&] {
        // Both conditions are needed. In the NotListed case the output is expected to be empty,
        // which it already is before anything has run, so the recorded call shows that the default
        // was really tried.
        return !host_.defaults.empty() && media_->audioOutputDevice() == GetParam().expectedOutput;
    }, std::chrono::milliseconds(3000));

    EXPECT_EQ(host_.defaults, std::vector<QString>{"spk-1"});
    EXPECT_EQ(media_->audioOutputDevice(), GetParam().expectedOutput);
    // The choice survives the refusal, whether or not the media hub could take over.
    EXPECT_EQ(settings_.speakerId(), QString("spk-1"));
}

INSTANTIATE_TEST_SUITE_P(Fallbacks, SpeakerFallbackTest,
                         ::testing::Values(SpeakerFallbackCase{"Listed", true, "spk-1"},
                                           // The fake client refuses an id it does not list; the
                                           // refusal is silent and nothing changes.
                                           SpeakerFallbackCase{"NotListed", false, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceSettingsTest, MonitorSourcesDropEmptyIdsAndCutTheCompanionListsByCount) {
    await(settings_.load(prefs_));
    // Dropping the empty id leaves two sources, so the labels are cut to their first two, "A" and
    // "X", without regard to which source was dropped. The single audio id is under the limit and
    // stays as it is; shorter lists are not padded.
    await(settings_.setMonitorSources({"a", "", "b"}, {"A", "X", "B"}, {"m1"}));
    EXPECT_EQ(settings_.monitorSources(), QStringList({"a", "b"}));
    EXPECT_EQ(settings_.monitorLabels(), QStringList({"A", "X"}));
    EXPECT_EQ(settings_.monitorAudioIds(), QStringList({"m1"}));
    // The store receives the lists after the dropping and cutting, not as they were passed in.
    EXPECT_EQ(prefs_->getString(DeviceSettings::kMonitorSourcesKey), QString(R"(["a","b"])"));
    EXPECT_EQ(prefs_->getString(DeviceSettings::kMonitorLabelsKey), QString(R"(["A","X"])"));
    EXPECT_EQ(prefs_->getString(DeviceSettings::kMonitorAudioIdsKey), QString(R"(["m1"])"));
}

// The three stored strings are raw JSON text, so a case can also hold text that is not valid JSON
// or not a list.
struct RestoreCase {
    const char* name;
    QString sources, labels, audioIds;
    QStringList expectedSources, expectedLabels, expectedAudioIds;
};

class MonitorRestoreTest : public DeviceSettingsTest,
                           public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(MonitorRestoreTest, RestoresEachListOnItsOwn) {
    const RestoreCase& c = GetParam();
    start({{DeviceSettings::kMonitorSourcesKey, c.sources},
           {DeviceSettings::kMonitorLabelsKey, c.labels},
           {DeviceSettings::kMonitorAudioIdsKey, c.audioIds}});
    EXPECT_EQ(settings_.monitorSources(), c.expectedSources);
    EXPECT_EQ(settings_.monitorLabels(), c.expectedLabels);
    EXPECT_EQ(settings_.monitorAudioIds(), c.expectedAudioIds);
}

// The number of restored sources limits the other two lists: two sources cut four labels and three
// audio ids to two each. Unreadable labels are ignored without harming sources or audio ids. A
// list with one non-text entry is dropped whole, so ["a",1] gives no sources, and with a limit of
// zero the valid label "A" goes as well.
INSTANTIATE_TEST_SUITE_P(
    Stored, MonitorRestoreTest,
    ::testing::Values(
        RestoreCase{"LongerLabelsAreCut", R"(["a","b"])", R"(["A","B","C","D"])", R"(["m1","m2","m3"])",
                    {"a", "b"}, {"A", "B"}, {"m1", "m2"}},
        RestoreCase{"EmptySourceIdsDropped", R"(["a","","b"])", R"(["A"])", "", {"a", "b"}, {"A"}, {}},
        RestoreCase{"CorruptLabelsIgnored", R"(["a"])", "not json", R"(["m1"])", {"a"}, {}, {"m1"}},
        RestoreCase{"NonTextEntriesIgnored", R"(["a",1])", R"(["A"])", R"({"x":1})", {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceSettingsTest, RoomOptionsCarryTheCameraAndTheFixedCaptureParameters) {
    start({{DeviceSettings::kCameraKey, "cam-7"}});
    const engine::media::RoomOptions options = settings_.roomOptions();
    EXPECT_EQ(options.defaultCameraCaptureOptions.deviceId, "cam-7");
    EXPECT_EQ(options.defaultCameraCaptureOptions.format.width, 1280);
    EXPECT_EQ(options.defaultCameraCaptureOptions.format.height, 720);
    EXPECT_EQ(options.defaultCameraCaptureOptions.format.frameRate, 30);
    EXPECT_EQ(options.defaultCameraCaptureOptions.maxBitrate, 1'700'000);
    EXPECT_EQ(options.defaultScreenShareCaptureOptions.format.width, 1920);
    EXPECT_EQ(options.defaultScreenShareCaptureOptions.format.height, 1080);
    EXPECT_EQ(options.defaultScreenShareCaptureOptions.format.frameRate, 15);
    EXPECT_EQ(options.defaultScreenShareCaptureOptions.maxBitrate, 2'500'000);
    // No microphone was stored, so the capture options name none.
    EXPECT_TRUE(options.defaultAudioCaptureOptions.deviceId.isEmpty());
    EXPECT_FALSE(options.defaultAudioCaptureOptions.highPassFilter);
    EXPECT_TRUE(options.defaultAudioCaptureOptions.typingNoiseDetection);
    EXPECT_TRUE(options.defaultAudioPublishOptions.dtx);
    EXPECT_TRUE(options.defaultAudioPublishOptions.red);
    EXPECT_TRUE(options.adaptiveStream);
    EXPECT_FALSE(options.dynacast);
}

TEST_F(DeviceSettingsTest, RoomOptionsPublishVp8WithSimulcastUnlessTheCallerGivesItsOwn) {
    // Called without load(), so these defaults do not depend on stored settings.
    const auto defaults = settings_.roomOptions().defaultVideoPublishOptions;
    EXPECT_EQ(defaults.codec, engine::media::VideoCodec::VP8);
    EXPECT_TRUE(defaults.simulcast);
    EXPECT_TRUE(defaults.backupCodec.enabled);
    EXPECT_EQ(defaults.backupCodec.codec, engine::media::VideoCodec::VP8);

    // Options given by the caller take the place of the defaults: H264 stays H264 and is not
    // turned back into VP8.
    engine::media::VideoPublishOptions meeting;
    meeting.codec = engine::media::VideoCodec::H264;
    meeting.screenShareEncoding = engine::media::VideoEncoding{700'000, 5};
    const auto given = settings_.roomOptions(meeting).defaultVideoPublishOptions;
    EXPECT_EQ(given.codec, engine::media::VideoCodec::H264);
    // Stops the test before an empty optional would be dereferenced below.
    ASSERT_TRUE(given.screenShareEncoding.has_value());
    EXPECT_EQ(given.screenShareEncoding->maxBitrate, 700'000);
}

}  // namespace
}  // namespace app
