/*
 * Drives the device test page with a fake media hub, a settable list of host devices and a
 * recorded settings launcher, so most tests need no real hardware. The fixture's environment()
 * wires these into the page, and open() shows it and waits until its first listing has reached the
 * boxes; tests then toggle the camera, microphone and speaker and read the page's state. What a
 * test changes in host_, media_ or settings_ before open() is what the page starts with. Three
 * tests need more: one needs libmpv, and two need PulseAudio's null sink, whose monitor turns
 * played sound into a microphone level.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include "core/settings/device_settings.h"
#include "core/settings/windows_audio_devices.h"
#include "core/utils/mpv_library.h"
#include "engine/async/qt_task_runner.h"
#include "engine/channels/local_message_hub.h"
#include "engine/media/fake/fake_media_hub.h"
#include "engine/storage/preference_store.h"
#include "features/profile/pages/device_test_page.h"
#include "features/profile/services/mic_level_meter.h"
#include "features/profile/services/speaker_test_tone.h"
#include "tests/support/await.h"
#include "tests/support/child_process.h"
#include "tests/support/missing_service.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"

namespace app::testing {
namespace device_test_page_test {

using engine::media::MediaDevice;
using engine::media::MediaDeviceKind;
using testing_support::await;
using testing_support::waitUntil;

const QString kScreens = testing_support::buildPath(QUENLO_SCREENS_DIR);
// PulseAudio names the monitor source of a sink after the sink with ".monitor" added, so this name
// must change together with kPulseSink.
constexpr auto kPulseMonitor = "quenlo_null_out.monitor";
constexpr auto kPulseSink = "quenlo_null_out";

// A meter that reports a fixed level as soon as it starts.
class FixedMeter : public MicLevelMeter {
public:
    bool start(const QString& sourceId) override {
        startedWith = sourceId;
        // Publishing inside start() makes the level readable as soon as toggleMic() has been
        // awaited, with no polling in the test.
        publish(0.5);
        return true;
    }
    // The zero lets a test see that switching the microphone off really reached the meter.
    void stop() override { publish(0); }
    QString startedWith;
};

class DeviceTestPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR), kScreens);
    }
    static void TearDownTestSuite() { testing_support::tearDownScreens(); }

    void SetUp() override {
        // The settings are loaded before a page exists, so the page never sees them half ready.
        await(settings_.load(prefs_));
        // "mic-1" is also in host_ under another label, and "mic-2" has no label and is unknown to
        // the host; together they cover both naming rules of the merged list.
        media_->setDevices({{"cam-1", "Integrated Camera", MediaDeviceKind::VideoInput},
                            {"mic-1", "Client label", MediaDeviceKind::AudioInput},
                            {"mic-2", "", MediaDeviceKind::AudioInput}});
    }

    // Without a command the launcher has nothing to open, which stands for a system with no sound
    // settings program.
    DeviceTestPage::Environment environment(std::optional<SoundSettingsLauncher::Command> settings = {}) {
        DeviceTestPage::Environment env;
        env.media = [this] { return media_; };
        // Reads host_ when the page asks, not when the environment is made, so a test may still
        // edit the list after calling environment().
        env.hostEndpoints = [this]() -> QCoro::Task<std::vector<WasapiDevice>> {
            co_return host_;
        };
        env.settings = &settings_;
        // The launcher's start function only records the command and reports success, so clicking
        // the button starts no real program.
        env.soundSettings = SoundSettingsLauncher(settings, [this](const auto& c) {
            started_.append(c);
            return true;
        });
        // The real meter would need a sound source; the two PulseAudio tests replace this factory
        // before they open the page.
        env.makeMeter = [] { return std::make_unique<FixedMeter>(); };
        // The tone goes into the fixture's temporary directory, which is removed with the fixture.
        env.tonePath = dir_.filePath(QLatin1String(SpeakerTestTone::kFileName));
        return env;
    }

    // Takes the environment by value because the page takes ownership of it. The page refers back
    // to the fixture through the lambdas, so it must be destroyed before the fixture is; a local
    // variable in the test does that.
    std::unique_ptr<DeviceTestPage> open(DeviceTestPage::Environment env) {
        auto page = std::make_unique<DeviceTestPage>(std::move(env));
        page->resize(640, 1180);
        page->show();
        // Listing is asynchronous. It has finished when the microphone box either shows an entry
        // or has been disabled because there is none, so the test without devices does not wait in
        // vain.
        EXPECT_TRUE(waitUntil([&] { return !page->micBox()->currentText().isEmpty() ||
                                           !page->micBox()->isEnabled(); }));
        QCoreApplication::processEvents();
        return page;
    }

    std::shared_ptr<engine::PreferenceStore> prefs_ = engine::PreferenceStore::inMemory();
    // hub_, audio_ and media_ come before settings_, which reaches them by pointer or lambda, so
    // they outlive it.
    engine::LocalMessageHub hub_{engine::qtTaskRunner()};
    WindowsAudioDevices audio_{&hub_.appSide()};
    std::shared_ptr<engine::media::FakeMediaHub> media_ =
        std::make_shared<engine::media::FakeMediaHub>();
    DeviceSettings settings_{[this]() -> WindowsAudioDevices& { return audio_; },
                             [this] { return media_; }};
    std::vector<WasapiDevice> host_{{"spk-1", "Speakers (Realtek)", "audiooutput", true},
                                    {"mic-1", "Microphone (Realtek)", "audioinput", true}};
    QList<SoundSettingsLauncher::Command> started_;
    QTemporaryDir dir_;
};

TEST_F(DeviceTestPageTest, ListsTheMergedDevices) {
    auto page = open(environment());
    ASSERT_TRUE(waitUntil([&] { return page->devices().microphones.size() == 2; }));
    // The host's label wins for a device both list; an unlabelled one is named by position.
    EXPECT_EQ(page->micBox()->count(), 3);
    // The first entry is the system default, so device n of the merged list stands at index n and
    // two microphones give three entries.
    EXPECT_EQ(page->micBox()->itemText(0), "系统默认");
    EXPECT_EQ(page->micBox()->itemText(1), "Microphone (Realtek)");
    // "mic-2" has no label from either list, so it is named as the second microphone.
    EXPECT_EQ(page->micBox()->itemText(2), "麦克风 2");
    EXPECT_EQ(page->speakerBox()->itemText(1), "Speakers (Realtek)");
    EXPECT_EQ(page->cameraBox()->itemText(1), "Integrated Camera");
    testing_support::saveScreen(*page, kScreens, "device_test_page");

    // A device plugged in later shows up without any action.
    media_->setDevices({{"cam-9", "USB Camera", MediaDeviceKind::VideoInput}});
    // The camera's id is compared as well as the count, because there was exactly one camera
    // before the change too.
    EXPECT_TRUE(waitUntil([&] { return page->devices().cameras.size() == 1 &&
                                       page->devices().cameras[0].id == "cam-9"; }));
}

TEST_F(DeviceTestPageTest, WithoutDevicesTheListsAreDisabled) {
    // Both sources have to be emptied, since the page merges the host's devices with the media
    // hub's.
    host_.clear();
    media_->setDevices({});
    auto page = open(environment());
    EXPECT_FALSE(page->cameraBox()->isEnabled());
    EXPECT_EQ(page->cameraBox()->placeholderText(), "未检测到设备");
    EXPECT_FALSE(page->speakerBox()->isEnabled());
    testing_support::saveScreen(*page, kScreens, "device_test_page_none");
}

TEST_F(DeviceTestPageTest, PreviewAndMicrophoneStartAndStop) {
    auto page = open(environment());
    await(page->toggleCamera());
    EXPECT_TRUE(page->isCameraOn());
    EXPECT_EQ(page->cameraButton()->text(), "关闭");
    await(page->toggleMic());
    EXPECT_TRUE(page->isMicOn());
    // 0.5 is the level FixedMeter publishes on start, so it shows that the page passes the meter's
    // level on unchanged.
    EXPECT_DOUBLE_EQ(page->micLevel(), 0.5);
    await(page->toggleMic());
    await(page->toggleCamera());
    EXPECT_FALSE(page->isCameraOn());
    EXPECT_FALSE(page->isMicOn());
    // Here the zero comes from FixedMeter::stop(), so a page that merely forgot its meter while
    // still showing the old level would fail.
    EXPECT_DOUBLE_EQ(page->micLevel(), 0);
}

// The settings button of an error opens the system's sound settings, and is not offered where
// there are none.
TEST_F(DeviceTestPageTest, ErrorsOfferTheSoundSettingsOnlyWhereThereAreSome) {
    const SoundSettingsLauncher::Command pavucontrol{"/usr/bin/pavucontrol", {}};
    const struct {
        const char* name;
        std::optional<SoundSettingsLauncher::Command> command;
    } cases[] = {{"none", std::nullopt}, {"pavucontrol", pavucontrol}};
    // FixedMeter never refuses to start, so the errors expected below come from this capture
    // failure and not from the meter.
    media_->setCaptureFailure(QString(), "device busy");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by both cases, so the recorded launches are cleared to keep the
        // exact comparison below valid.
        started_.clear();
        auto page = open(environment(c.command));
        await(page->toggleCamera());
        await(page->toggleMic());
        EXPECT_FALSE(page->isCameraOn());
        // A fatal check, because the next line dereferences the optional text.
        ASSERT_TRUE(page->cameraError());
        EXPECT_TRUE(page->cameraError()->contains("device busy"));
        ASSERT_TRUE(page->micError());
        // With no program to open, the page leaves the button out entirely instead of showing a
        // disabled one.
        if (!c.command) {
            EXPECT_EQ(page->cameraSettingsButton(), nullptr);
            EXPECT_EQ(page->micSettingsButton(), nullptr);
            continue;
        }
        ASSERT_NE(page->micSettingsButton(), nullptr);
        page->micSettingsButton()->click();
        // Comparing the whole list proves that one click launched the given command exactly once.
        EXPECT_EQ(started_, (QList<SoundSettingsLauncher::Command>{*c.command}));
        testing_support::saveScreen(*page, kScreens, "device_test_page_errors");
    }
}

TEST(SoundSettingsLauncherTest, FindsTheFirstInstalledSettingsProgram) {
    const struct {
        QStringList installed;
        std::optional<SoundSettingsLauncher::Command> found;
    } cases[] = {
        {{}, std::nullopt},
        {{"pavucontrol"}, SoundSettingsLauncher::Command{"/bin/pavucontrol", {}}},
        {{"pavucontrol", "gnome-control-center"},
         SoundSettingsLauncher::Command{"/bin/gnome-control-center", {"sound"}}},
    };
    for (const auto& c : cases) {
        // Replaces the lookup of programs on the system: an installed name gives a path under
        // /bin, and an empty string means not found. With both programs installed the result is
        // gnome-control-center, which is therefore preferred although it is listed second here.
        const auto found = SoundSettingsLauncher::find([&](const QString& name) {
            return c.installed.contains(name) ? "/bin/" + name : QString();
        });
        EXPECT_EQ(found, c.found) << c.installed.join(',').toStdString();
    }
}

TEST_F(DeviceTestPageTest, TheToneFileIsWrittenAgainWhenDeleted) {
    auto page = open(environment());
    const QString path = dir_.filePath(QLatin1String(SpeakerTestTone::kFileName));
    // The first press creates the file; deleting it then makes sure the second press cannot rely
    // on having written it before.
    await(page->testSpeaker());
    ASSERT_TRUE(QFile::exists(path));
    QFile::remove(path);
    await(page->testSpeaker());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A comparison with the full bytes also catches a file that exists but was written only in
    // part.
    EXPECT_EQ(f.readAll(), SpeakerTestTone::wavBytes());
    // Played, or (without libmpv) reported as failed, never silent.
    EXPECT_FALSE(page->noticeText().isEmpty());
}

// A second press while the first tone still opens takes over: the first is no failure, so only
// "playing" is shown.
TEST_F(DeviceTestPageTest, ASecondQuickPressShowsNoFailure) {
    // Without libmpv a press ends in a failure notice, which would make the check for "no failure
    // shown" meaningless.
    if (!findMpvLibrary(mpvLibraryCandidates(qEnvironmentVariable(kMpvLibraryPathVariable))))
        QUENLO_MISSING("libmpv");
    auto page = open(environment());
    // A first test leaves the player ready, so that the second press below comes while the first
    // one's tone is still opening.
    await(page->testSpeaker());
    ASSERT_EQ(page->noticeText(), QStringLiteral("正在播放测试音…"));
    QStringList shown;
    // Collects each distinct notice once, so a failure text that appears only briefly between two
    // polls of the event loop is still kept if any poll sees it.
    const auto watch = [&] {
        if (const QString text = page->noticeText(); !text.isEmpty() && !shown.contains(text))
            shown.append(text);
    };
    bool done = false;
    // The page and the flag are passed as parameters instead of captures: the lambda object is
    // gone after this statement, while the coroutine goes on and would read captures from a
    // destroyed closure. The flag itself lives in the test, which waits for it.
    [](DeviceTestPage* page, bool& done) -> QCoro::Task<void> {
        // QCoro tasks start running when they are called, so both presses are under way before the
        // first is awaited; awaiting the first before calling the second would lose the overlap.
        QCoro::Task<void> first = page->testSpeaker();
        QCoro::Task<void> second = page->testSpeaker();
        co_await std::move(first);
        co_await std::move(second);
        done = true;
    }(page.get(), done);
    ASSERT_TRUE(waitUntil([&] {
        watch();
        return done;
    }));
    watch();
    EXPECT_EQ(shown, QStringList{QStringLiteral("正在播放测试音…")});
}

// With PulseAudio's null devices: the tone played into the null sink reaches the level through
// the sink's monitor.
TEST_F(DeviceTestPageTest, TheMicrophoneLevelMovesWithSound) {
    if (qEnvironmentVariableIsEmpty("QUENLO_TEST_PULSE")) QUENLO_MISSING("the test PulseAudio (QUENLO_TEST_PULSE)");
    // The source is chosen before the page opens, so the microphone starts on the null sink's
    // monitor and not on the default input.
    await(settings_.setMic(QString::fromLatin1(kPulseMonitor)));
    DeviceTestPage::Environment env = environment();
    // FixedMeter would report 0.5 whatever is played, so the real meter is needed here.
    env.makeMeter = [] { return std::make_unique<MicLevelMeter>(); };
    auto page = open(std::move(env));
    await(page->toggleMic());
    ASSERT_TRUE(page->isMicOn());
    // Silence is confirmed first, so the later rise can only be put down to the tone.
    EXPECT_TRUE(waitUntil([&] { return page->micLevel() == 0; }, std::chrono::milliseconds(2000)));

    const QString tone = dir_.filePath("tone.wav");
    SpeakerTestTone::write(tone);
    QProcess player;
    // Ties the player to the test process, so an aborted run leaves no paplay behind.
    testing_support::killWithParent(player);
    player.start("paplay", {"--device=" + QString::fromLatin1(kPulseSink), tone});
    ASSERT_TRUE(player.waitForStarted());
    EXPECT_TRUE(waitUntil([&] { return page->micLevel() > 0.2; }));
    testing_support::saveScreen(*page, kScreens, "device_test_page_mic_level");
    player.waitForFinished(3000);
    // The level must also fall again once the tone has ended, which a meter that only keeps its
    // peak would fail.
    EXPECT_TRUE(waitUntil([&] { return page->micLevel() < 0.05; }));
    await(page->toggleMic());
}

// With PulseAudio's null devices: the tone goes through libmpv to the chosen speaker (the null
// sink), where the microphone level of its monitor sees it.
TEST_F(DeviceTestPageTest, TheTonePlaysOnTheChosenSpeaker) {
    if (qEnvironmentVariableIsEmpty("QUENLO_TEST_PULSE")) QUENLO_MISSING("the test PulseAudio (QUENLO_TEST_PULSE)");
    // The null sink is added to the host's list so that the speaker chosen below is among the
    // devices the page knows.
    host_.push_back({QString::fromLatin1(kPulseSink), "QuenloOut", "audiooutput", false});
    await(settings_.setMic(QString::fromLatin1(kPulseMonitor)));
    await(settings_.setSpeaker(QString::fromLatin1(kPulseSink)));
    DeviceTestPage::Environment env = environment();
    env.makeMeter = [] { return std::make_unique<MicLevelMeter>(); };
    auto page = open(std::move(env));
    // Waits for both "spk-1" and the null sink, so the tone is not started before the chosen
    // speaker has been listed.
    ASSERT_TRUE(waitUntil([&] { return page->devices().speakers.size() == 2; }));
    await(page->toggleMic());
    await(page->testSpeaker());
    EXPECT_EQ(page->noticeText(), "正在播放测试音…");
    // The sound is measured at the sink's monitor, so a tone sent to any other speaker would leave
    // the level too low and the wait would time out.
    EXPECT_TRUE(waitUntil([&] { return page->micLevel() > 0.2; }));
    await(page->toggleMic());
}

}  // namespace device_test_page_test
}  // namespace app::testing
