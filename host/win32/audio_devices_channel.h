#pragma once

#include <mmdeviceapi.h>

#include <atomic>
#include <memory>
#include <string>

#include "engine/channels/binary_messenger.h"
#include "engine/channels/event_channel.h"
#include "engine/channels/event_sink.h"
#include "engine/channels/method_channel.h"
#include "engine/codec/encodable_value.h"
#include "host/win32/audio_devices_dispatcher.h"

namespace host {

// The host's side of "tavrin.audio_devices" (list the active endpoints, read and set the
// default) and "tavrin.audio_devices.events" (one event per endpoint change the system
// reports), over Windows Core Audio. Lives on the UI thread, where COM is a single-threaded
// apartment.
class AudioDevicesChannel {
public:
    static constexpr char kMethodChannelName[] = "tavrin.audio_devices";
    static constexpr char kEventChannelName[] = "tavrin.audio_devices.events";

    // Receives Core Audio's endpoint notifications on the system's threads and hands them to
    // the owner's dispatcher; reference counted, starts at one.
    class Notifier : public IMMNotificationClient {
    public:
        explicit Notifier(AudioDevicesChannel* owner) : owner_(owner) {}

        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
        HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR deviceId, DWORD newState) override;
        HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR deviceId) override;
        HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR deviceId) override;
        HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR deviceId) override;
        HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR deviceId, const PROPERTYKEY key) override;

    private:
        virtual ~Notifier() = default;
        HRESULT PostDeviceChange();

        AudioDevicesChannel* owner_;
        std::atomic<ULONG> references_{1};
    };

    static std::unique_ptr<AudioDevicesChannel> Create(engine::BinaryMessenger* messenger);
    ~AudioDevicesChannel();

    AudioDevicesChannel(const AudioDevicesChannel&) = delete;
    AudioDevicesChannel& operator=(const AudioDevicesChannel&) = delete;

    engine::EncodableList EnumerateDevices() const;
    std::string DefaultDeviceId(bool capture) const;
    bool SetDefaultDevice(const std::string& deviceId) const;

    AudioDevicesDispatcher& dispatcher() { return *dispatcher_; }
    // Null when Core Audio's enumerator could not be created (then no event is ever sent).
    Notifier* notifier() const { return notifier_; }

private:
    explicit AudioDevicesChannel(engine::BinaryMessenger* messenger);

    void HandleMethodCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) const;
    void SendDeviceChange();

    engine::MethodChannel methodChannel_;
    engine::EventChannel eventChannel_;
    std::unique_ptr<engine::EventSink> eventSink_;
    IMMDeviceEnumerator* enumerator_ = nullptr;
    Notifier* notifier_ = nullptr;
    std::unique_ptr<AudioDevicesDispatcher> dispatcher_;
};

}  // namespace host
