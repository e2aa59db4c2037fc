/*
 * Checks how the device lists of the audio host and of the media client are merged into cameras,
 * microphones and speakers. Either source may be missing, passed as nullopt, and the other one
 * then fills the lists alone. A separate test covers the text shown for a device without a label.
 */
#include <gtest/gtest.h>

#include "features/profile/services/device_test_devices.h"

namespace app::testing {
namespace {

using engine::media::MediaDevice;
using engine::media::MediaDeviceKind;

// Gives "id=label", so one string comparison covers both fields and the order; "mic-2=" is a
// device with an empty label.
QStringList describe(const QList<DeviceTestItem>& items) {
    QStringList out;
    for (const auto& i : items) out << i.id + QLatin1Char('=') + i.label;
    return out;
}

TEST(DeviceTestDevicesTest, MergesTheSourcesAndSurvivesFailingOnes) {
    // mic-1 and spk-1 occur in both sources under different labels, which shows whose label wins:
    // the host's. Entries with an empty id are dropped from either source.
    const std::vector<WasapiDevice> host{{"spk-1", "Host Speaker", "audiooutput", true},
                                         {"mic-1", "Host Mic", "audioinput", true},
                                         {"", "No id", "audioinput", false}};
    const QList<MediaDevice> media{{"mic-1", "Client Mic", MediaDeviceKind::AudioInput},
                                   {"cam-1", "Webcam", MediaDeviceKind::VideoInput},
                                   {"mic-2", "", MediaDeviceKind::AudioInput},
                                   {"spk-1", "Client Speaker", MediaDeviceKind::AudioOutput},
                                   {"", "Blank", MediaDeviceKind::VideoInput}};
    // mic-2 is known to the media client alone and follows the host's microphone. Without the
    // media client there are no cameras, as the host supplies audio devices only.
    const struct {
        const char* name;
        std::optional<std::vector<WasapiDevice>> host;
        std::optional<QList<MediaDevice>> media;
        QStringList cameras, microphones, speakers;
    } cases[] = {
        {"both", host, media, {"cam-1=Webcam"}, {"mic-1=Host Mic", "mic-2="},
         {"spk-1=Host Speaker"}},
        {"host failed", std::nullopt, media, {"cam-1=Webcam"}, {"mic-1=Client Mic", "mic-2="},
         {"spk-1=Client Speaker"}},
        {"media failed", host, std::nullopt, {}, {"mic-1=Host Mic"}, {"spk-1=Host Speaker"}},
        {"both failed", std::nullopt, std::nullopt, {}, {}, {}},
    };
    for (const auto& c : cases) {
        const DeviceTestDevices d = DeviceTestDevices::merge(c.host, c.media);
        EXPECT_EQ(describe(d.cameras), c.cameras) << c.name;
        EXPECT_EQ(describe(d.microphones), c.microphones) << c.name;
        EXPECT_EQ(describe(d.speakers), c.speakers) << c.name;
    }
}

TEST(DeviceTestDevicesTest, SameIdOfAnotherKindIsAnotherDevice) {
    // Duplicates are recognised by id and kind together, so both "x" entries stay. The kind "midi"
    // fits none of the three lists, and "y" appears nowhere.
    const std::vector<WasapiDevice> host{{"x", "Out", "audiooutput", false},
                                         {"x", "In", "audioinput", false},
                                         {"y", "Odd", "midi", false}};
    const DeviceTestDevices d = DeviceTestDevices::merge(host, QList<MediaDevice>{});
    EXPECT_EQ(describe(d.speakers), QStringList{"x=Out"});
    EXPECT_EQ(describe(d.microphones), QStringList{"x=In"});
    EXPECT_TRUE(d.cameras.isEmpty());
}

TEST(DeviceTestDevicesTest, UnlabelledDeviceShowsTheSectionAndPosition) {
    // The position is used as given: 3 becomes "Microphone 3", so the caller has to count from
    // one.
    EXPECT_EQ(DeviceTestDevices::displayLabel({"m", "", "audioinput"}, "Microphone", 3),
              "Microphone 3");
    EXPECT_EQ(DeviceTestDevices::displayLabel({"m", "Desk", "audioinput"}, "Microphone", 3),
              "Desk");
}

}  // namespace
}  // namespace app::testing
