#pragma once

#include <memory>

#include "engine/channels/event_channel.h"
#include "engine/channels/event_sink.h"
#include "engine/channels/method_channel.h"

namespace host {

class PulseAudioEndpoints;

// The host's side of "tavrin.audio_devices" (list the devices, read and set the default) and
// "tavrin.audio_devices.events" (one event per device change), over PulseAudio. Answers come
// when the server answers, on the UI thread; without a server: an empty list, "", false and no
// events. Destroying it withdraws both channels and drops the answers still due.
class AudioDevicesChannel {
public:
    static constexpr char kMethodChannelName[] = "tavrin.audio_devices";
    static constexpr char kEventChannelName[] = "tavrin.audio_devices.events";

    explicit AudioDevicesChannel(engine::BinaryMessenger* messenger);
    ~AudioDevicesChannel();

    AudioDevicesChannel(const AudioDevicesChannel&) = delete;
    AudioDevicesChannel& operator=(const AudioDevicesChannel&) = delete;

private:
    void handleMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);
    void sendDeviceChange();

    engine::MethodChannel methodChannel_;
    engine::EventChannel eventChannel_;
    std::unique_ptr<engine::EventSink> eventSink_;
    std::unique_ptr<PulseAudioEndpoints> endpoints_;
};

}  // namespace host
