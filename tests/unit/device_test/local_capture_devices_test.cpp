/*
 * Checks the helpers that prepare local capture devices for selection. Device names are reduced to
 * a key, and the keys pair a video input with a likely audio input. Other helpers filter the raw
 * device lists and find the sources a user already owns. The last test joins these parts: devices,
 * audio options, existing sources and a saved selection become rows with a name, a tick and an
 * audio device.
 */
#include <gtest/gtest.h>

#include "features/meeting/services/local_capture_devices.h"

namespace app::testing {
namespace {

using engine::media::MediaDevice;
using engine::media::MediaDeviceKind;

TEST(LocalCaptureDevicesTest, NormalizeDeviceName) {
    // The key is the longest remaining word in lower case. "Capture" is longer than "Studio", yet
    // the first key is "studio", so such general words are left out before lengths are compared. A
    // name made up of them alone, like "USB Video Device", gives an empty key.
    const struct {
        QString name, key;
    } cases[] = {
        {"Studio Capture (HDMI)", "studio"},
        {"USB Video Device", ""},
        {"麦克风 (会议室甲)", "会议室甲"},
        {"Line In (Studio Capture)", "studio"},
        {"【Rack】 扬声器 Monitor", "monitor"},
        {"ab cd", "ab"},  // equally long: the first
        {"x y z", ""},    // single letters are no words
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalCaptureDevices::normalizeDeviceName(c.name), c.key) << c.name.toStdString();
}

TEST(LocalCaptureDevicesTest, MatchAudioDevice) {
    // a0 consists of general words, so it must not pair with "USB Video Device": an empty key
    // matches nothing, although an empty string is part of every string.
    const QList<AudioDeviceOption> options{{"a0", "USB Audio Device"},
                                           {"a1", "Line In (Studio Capture)"},
                                           {"a2", "Studio Monitor Mix"},
                                           {"a3", "XY"}};
    const struct {
        QString video;
        QList<AudioDeviceOption> options;
        std::optional<QString> id;
    } cases[] = {
        {"Studio Capture (HDMI)", options, "a1"},  // both keys "studio"; a1 comes first
        {"USB Video Device", options, std::nullopt},
        {"", options, std::nullopt},
        {"Studio Capture", {}, std::nullopt},
        {"XYZ Camera", options, "a3"},  // "xy" is part of "xyz"
        {"Other Cam", options, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto match = LocalCaptureDevices::matchAudioDevice(c.video, c.options);
        EXPECT_EQ(match ? std::optional(match->id) : std::nullopt, c.id) << c.video.toStdString();
    }
}

TEST(LocalCaptureDevicesTest, VideoInputsAndAudioOptions) {
    // The second cam-1 is ignored, so the first label, "Webcam", stays.
    const QList<MediaDevice> media{{"cam-1", "Webcam", MediaDeviceKind::VideoInput},
                                   {"cam-1", "Again", MediaDeviceKind::VideoInput},
                                   {"mic-m", "Client Mic", MediaDeviceKind::AudioInput},
                                   {"", "Blank", MediaDeviceKind::AudioInput}};
    const auto videos = LocalCaptureDevices::videoInputs(media);
    ASSERT_EQ(videos.size(), 1);
    EXPECT_EQ(videos[0].label, "Webcam");
    EXPECT_TRUE(LocalCaptureDevices::videoInputs(std::nullopt).isEmpty());

    // Ids and labels are trimmed before use: "  mic-h " becomes "mic-h", and an id of blanks
    // counts as empty. Outputs are skipped.
    const std::vector<WasapiDevice> host{{"  mic-h ", " Host Mic ", "audioinput", true},
                                         {"   ", "Blank", "audioinput", false},
                                         {"spk", "Speaker", "audiooutput", false}};
    // One usable host input is enough to leave out the media client's list entirely; the two are
    // not merged, so mic-m is missing.
    EXPECT_EQ(LocalCaptureDevices::audioOptions(host, media),
              (QList<AudioDeviceOption>{{"mic-h", "Host Mic"}}));
    // Without the host's inputs, the media client's.
    EXPECT_EQ(LocalCaptureDevices::audioOptions(std::vector<WasapiDevice>{}, media),
              (QList<AudioDeviceOption>{{"mic-m", "Client Mic"}}));
    EXPECT_EQ(LocalCaptureDevices::audioOptions(std::nullopt, media),
              (QList<AudioDeviceOption>{{"mic-m", "Client Mic"}}));
}

CameraPlayItem local(qint64 owner, QString device, QString name, QString audio = {}) {
    CameraPlayItem item;
    item.sourceType = camera_source_type::kLocalDevice;
    item.ownerUserId = owner;
    item.localDeviceId = std::move(device);
    item.name = std::move(name);
    item.localAudioDeviceId = std::move(audio);
    return item;
}

TEST(LocalCaptureDevicesTest, ExistingSourcesAreOnlyTheUsersOwn) {
    // Owner and device id would both qualify; it is the source type, not set to local here, that
    // keeps this item out.
    CameraPlayItem rtsp;
    rtsp.ownerUserId = 5;
    rtsp.localDeviceId = "cam-r";
    const QList<CameraPlayItem> list{local(5, "cam-1", "Mine"), local(6, "cam-2", "Theirs"),
                                     local(5, "", "No device"), rtsp, local(0, "cam-3", "Nobody's"),
                                     local(5, "cam-1", "Mine, later", "mic-1")};
    const auto mine = LocalCaptureDevices::existingSources(list, 5);
    // Two items of user 5 name cam-1; they share one entry, and the later one supplies both name
    // and audio device.
    ASSERT_EQ(mine.size(), 1);
    EXPECT_EQ(mine["cam-1"].name, "Mine, later");
    EXPECT_EQ(mine["cam-1"].audioDeviceId, "mic-1");
    // An unknown user owns nothing, not even the sources with owner 0.
    EXPECT_TRUE(LocalCaptureDevices::existingSources(list, 0).isEmpty());
}

TEST(LocalCaptureDevicesTest, RowsNameTickAndPair) {
    const QList<MediaDevice> videos{{"cam-1", "Studio Capture (HDMI)", MediaDeviceKind::VideoInput},
                                    {"cam-2", "", MediaDeviceKind::VideoInput},
                                    {"cam-3", "", MediaDeviceKind::VideoInput},
                                    {"cam-4", "Desk Cam", MediaDeviceKind::VideoInput},
                                    {"cam-5", "Studio Two", MediaDeviceKind::VideoInput}};
    const QList<AudioDeviceOption> options{{"a1", "Line In (Studio Capture)"}};
    // Each value holds a name and an audio device id; "gone" is not among the options.
    const QHash<QString, ExistingSource> existing{{"cam-4", {"", "gone"}},
                                                  {"cam-5", {"Stage", ""}}};
    // The last two arguments run in parallel: cam-2 is selected with an empty saved name, cam-4
    // with "Saved Desk".
    const auto rows = LocalCaptureDevices::rows(videos, options, existing, {"cam-2", "cam-4"},
                                                {"", "Saved Desk"});
    // cam-1 takes its device label. cam-2 keeps its saved empty name, while cam-3, with neither
    // label nor saved name, gets one from its position, 3. cam-5 takes the name of its existing
    // source.
    EXPECT_EQ(rows.names,
              (QStringList{"Studio Capture (HDMI)", "", "视频源 3", "Saved Desk", "Stage"}));
    // Not selected and without a source, so no tick, but the audio device is still proposed: both
    // names reduce to "studio".
    EXPECT_EQ(rows.devices[0], (LocalDeviceItem{"cam-1", "Studio Capture (HDMI)", false, "a1"}));
    EXPECT_FALSE(rows.devices[2].selected);
    // An existing source's audio input that is gone is dropped, with no name match instead.
    EXPECT_EQ(rows.devices[3], (LocalDeviceItem{"cam-4", "Desk Cam", true, ""}));
    // An existing source without audio gets the name match.
    EXPECT_EQ(rows.devices[4], (LocalDeviceItem{"cam-5", "Studio Two", true, "a1"}));
}

}  // namespace
}  // namespace app::testing
