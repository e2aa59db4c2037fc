#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/settings/wasapi_device.h"
#include "engine/media/capture_options.h"
#include "engine/media/publish_options.h"
#include "engine/media/room_options.h"

namespace engine {
class PreferenceStore;
}
namespace engine::media {
class MediaEngine;
}

namespace app {

class WindowsAudioDevices;

// The chosen camera, microphone and speaker and this computer's shared capture devices (monitor
// sources with their labels and paired audio inputs), kept in the preference store. The chosen
// microphone and speaker are made the system's default endpoints; the camera and the fixed capture
// and publishing parameters become the options of every media room.
//
// A saved microphone or speaker is forgotten only when the host listed its endpoints and the
// device is not among them. An empty listing stands for a host that could not answer (a failed
// call, a secondary window's engine without the audio channel): the choices stay.
class DeviceSettings {
public:
    static constexpr auto kCameraKey = "device.camera_id";
    static constexpr auto kMicKey = "device.mic_id";
    static constexpr auto kSpeakerKey = "device.speaker_id";
    static constexpr auto kMonitorSourcesKey = "device.monitor_sources";
    static constexpr auto kMonitorLabelsKey = "device.monitor_labels";
    static constexpr auto kMonitorAudioIdsKey = "device.monitor_audio_ids";
    // The output device asked for when the media client lists none with the chosen id.
    static constexpr auto kVirtualOutputLabel = "Virtual Audio Output";

    using AudioDevicesSource = std::function<WindowsAudioDevices&()>;
    using MediaEngineSource = std::function<std::shared_ptr<engine::media::MediaEngine>()>;

    static DeviceSettings& instance();
    // Start-up (main and secondary windows): instance().load(prefs).
    static QCoro::Task<void> init(std::shared_ptr<engine::PreferenceStore> prefs);

    // By default the run's WindowsAudioDevices and MediaEngine; tests pass their own.
    explicit DeviceSettings(AudioDevicesSource audio = {}, MediaEngineSource media = {});
    DeviceSettings(const DeviceSettings&) = delete;
    DeviceSettings& operator=(const DeviceSettings&) = delete;

    // Keeps the store, reads the three ids and the monitor lists, then starts applying the
    // speaker and the microphone without waiting for either.
    QCoro::Task<void> load(std::shared_ptr<engine::PreferenceStore> prefs);

    const std::shared_ptr<engine::PreferenceStore>& prefs() const { return prefs_; }
    const std::optional<QString>& cameraId() const { return cameraId_; }
    const std::optional<QString>& micId() const { return micId_; }
    const std::optional<QString>& speakerId() const { return speakerId_; }
    const QStringList& monitorSources() const { return monitorSources_; }
    const QStringList& monitorLabels() const { return monitorLabels_; }
    const QStringList& monitorAudioIds() const { return monitorAudioIds_; }

    // Empty text clears the choice (stored as ""); nothing is written before load().
    QCoro::Task<void> setCamera(std::optional<QString> id);
    QCoro::Task<void> setMic(std::optional<QString> id);
    QCoro::Task<void> setSpeaker(std::optional<QString> id);

    // Makes the chosen microphone the default capture endpoint.
    QCoro::Task<void> applyMicInput();
    // Makes the chosen speaker the default render endpoint, else routes the media client's own
    // output to it.
    QCoro::Task<void> applySpeakerOutput();

    // Keeps the non-empty ids in order and the first as many labels and audio ids, and stores all
    // three as JSON lists.
    QCoro::Task<void> setMonitorSources(QStringList ids, QStringList labels, QStringList audioIds);

    engine::media::RoomOptions roomOptions(
        std::optional<engine::media::VideoPublishOptions> videoPublishOptions = std::nullopt) const;
    engine::media::CameraCaptureOptions cameraCaptureOptions() const;
    engine::media::AudioCaptureOptions audioCaptureOptions() const;

private:
    // The host's endpoints, or none when it gave no answer to go by.
    QCoro::Task<std::optional<std::vector<WasapiDevice>>> listEndpoints();
    QCoro::Task<void> forget(std::optional<QString>& field, QString key);
    QCoro::Task<void> routeMediaOutput(QString id);
    void restoreMonitorSources(const engine::PreferenceStore& prefs);

    AudioDevicesSource audio_;
    MediaEngineSource media_;
    std::shared_ptr<engine::PreferenceStore> prefs_;
    std::optional<QString> cameraId_;
    std::optional<QString> micId_;
    std::optional<QString> speakerId_;
    QStringList monitorSources_;
    QStringList monitorLabels_;
    QStringList monitorAudioIds_;
};

}  // namespace app
