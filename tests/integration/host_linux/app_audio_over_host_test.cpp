/*
 * Joins the application's audio device client to the host's channel through an in-process hub, so
 * what one side encodes is what the other has to decode. The pactl tool works on the real
 * PulseAudio server beside them: it adds devices, moves the default and supplies the values to
 * compare with. A lock shared between processes keeps other tests off the server meanwhile.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QSignalSpy>
#include <cstdlib>

#include "core/settings/windows_audio_devices.h"
#include "host/linux/audio_devices_channel.h"
#include "tests/integration/host_linux/host_fixture.h"
#include "tests/support/missing_service.h"

namespace {

using app::WindowsAudioDevices;
using testing_support::await;
using testing_support::waitUntil;

// Blocks until the tool ends. A tool that is missing or fails gives an empty string; load-module
// prints the module's index, which unload-module needs later.
QString pactl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    process.waitForFinished(30000);  // generous: a loaded machine can be slow to answer
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

class AppAudioOverHostTest : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("QUENLO_TEST_PULSE")) QUENLO_MISSING("the test session's PulseAudio server");
        serverLock_ = std::make_unique<host_test::PulseServerLock>();
    }

    // Declared first so that it is released last, after client, host channel and hub are gone.
    std::unique_ptr<host_test::PulseServerLock> serverLock_;
    host_test::QtHub hub_;
    host::AudioDevicesChannel host_{&hub_.hub.hostSide()};
    WindowsAudioDevices devices_{&hub_.hub.appSide()};
};

TEST_F(AppAudioOverHostTest, TheHostsRecordsPassTheClientsStrictReading) {
    const QString sinkModule = pactl({"load-module", "module-null-sink", "sink_name=quenlo_app_out"});
    const QString sourceModule = pactl({"load-module", "module-null-source", "source_name=quenlo_app_in"});
    const auto devices = await(devices_.enumerateDevices());
    ASSERT_FALSE(devices.empty()) << "one malformed record would have emptied the list";
    bool sink = false, source = false;
    for (const auto& d : devices) {
        sink |= d.deviceId() == "quenlo_app_out" && d.kind() == "audiooutput";
        source |= d.deviceId() == "quenlo_app_in" && d.kind() == "audioinput";
    }
    EXPECT_TRUE(sink && source);
    // Asked without a kind, the client reports the default input, hence the comparison with the
    // source.
    EXPECT_EQ(await(devices_.getDefaultDeviceId()), std::optional<QString>(pactl({"get-default-source"})));
    EXPECT_FALSE(await(devices_.setDefaultDevice("", "audioinput"))) << "refused by the host";
    const QString savedSource = pactl({"get-default-source"});
    EXPECT_TRUE(await(devices_.setDefaultDevice("quenlo_app_in", "audioinput")));
    EXPECT_EQ(await(devices_.getDefaultDeviceId()), std::optional<QString>("quenlo_app_in"));
    // The old default is put back while the test's source still exists, and only then are the
    // modules unloaded.
    pactl({"set-default-source", savedSource});
    pactl({"unload-module", sourceModule});
    pactl({"unload-module", sinkModule});
}

TEST_F(AppAudioOverHostTest, AddingADeviceSignalsAChange) {
    QSignalSpy changes(&devices_, &WindowsAudioDevices::onDeviceChange);
    devices_.startListening();
    await(devices_.enumerateDevices());  // the listen has reached the host meanwhile
    const QString module = pactl({"load-module", "module-null-sink", "sink_name=quenlo_app_test_out"});
    ASSERT_FALSE(module.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return changes.size() >= 1; }));
    pactl({"unload-module", module});
}

}  // namespace
