#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "core/settings/wasapi_device.h"
#include "engine/async/async_method_channel.h"

namespace engine {
class BinaryMessenger;
class EncodableValue;
class EventStream;
}  // namespace engine

namespace app {

// The application's side of the host's audio-endpoint channels: lists the endpoints, sets and
// reads the default, and republishes the host's change events as onDeviceChange(). No call
// fails towards its caller: a host without the channels (a secondary window's engine, a host
// with no audio) looks like a computer without endpoints.
class WindowsAudioDevices : public QObject {
    Q_OBJECT
public:
    static constexpr auto kMethodChannel = "tavrin.audio_devices";
    static constexpr auto kEventChannel = "tavrin.audio_devices.events";

    // The run's instance, on the main engine's messenger (created on first use; it goes when
    // that engine shuts down).
    static WindowsAudioDevices& instance();

    // An instance on a messenger of its own (tests).
    explicit WindowsAudioDevices(engine::BinaryMessenger* messenger, QObject* parent = nullptr);
    ~WindowsAudioDevices() override;

    // Render endpoints first, then capture endpoints, as the host lists them. Empty when the
    // call fails or any record is incomplete or of another shape.
    QCoro::Task<std::vector<WasapiDevice>> enumerateDevices();
    // The host's answer; false when it is not a bool or the call fails.
    QCoro::Task<bool> setDefaultDevice(QString deviceId, QString kind);
    // The default capture endpoint's id ("" when there is none); nullopt when the call fails.
    QCoro::Task<std::optional<QString>> getDefaultDeviceId();

    // Subscribes to the host's change events on the first call; later calls do nothing.
    void startListening();
    bool isListening() const { return events_ != nullptr; }

    // The strict reading of an "enumerate" answer; nullopt when any element is malformed.
    static std::optional<std::vector<WasapiDevice>> parseDevices(const engine::EncodableValue& answer);

signals:
    // One per host event, whatever it carries.
    void onDeviceChange();

private:
    engine::BinaryMessenger* messenger_;
    engine::AsyncMethodChannel channel_;
    std::unique_ptr<engine::EventStream> events_;
};

}  // namespace app
