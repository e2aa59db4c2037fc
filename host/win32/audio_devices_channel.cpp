/*
 * Answers the audio-device method calls and streams device-change events. HandleMethodCall routes
 * each request to a method that creates a short-lived COM object, queries or changes the system
 * and returns plain values. Change events take another path: Core Audio calls the Notifier, which
 * posts a task through the dispatcher, and that task writes to eventSink_ if someone listens. The
 * long-lived enumerator_ serves only to keep the Notifier registered. Teardown order matters,
 * because the handlers, the Notifier and the queued tasks all hold a bare pointer to the channel.
 */
#include "host/win32/audio_devices_channel.h"

#include <functiondiscoverykeys_devpkey.h>

#include "host/win32/policy_config.h"
#include "host/win32/text_conversion.h"

namespace host {
namespace {

constexpr char kRenderKind[] = "audiooutput";
// Serves both ways: the kind written in capture records and the value getDefault compares its
// argument with.
constexpr char kCaptureKind[] = "audioinput";
constexpr char kBadArgs[] = "BAD_ARGS";

// The system identifiers, spelled out so that no import library is needed for them.
constexpr CLSID kClsidMMDeviceEnumerator = {0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
constexpr IID kIidMMDeviceEnumerator = {0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
constexpr IID kIidMMNotificationClient = {0x7991EEC9, 0x7E89, 0x4D85, {0x83, 0x90, 0x6C, 0x70, 0x3C, 0xEC, 0x60, 0xC0}};
constexpr IID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr PROPERTYKEY kFriendlyName = {{0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 14};

// Holds one COM reference and releases it.
template <typename T>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() {
        if (ptr_) ptr_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    // For an output parameter of a call that hands over a reference. Use it only while empty: a
    // pointer already held would be overwritten without being released.
    T** out() { return &ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

private:
    T* ptr_ = nullptr;
};

// Returns an enumerator with one reference that the caller must release, or null on failure, for
// instance when COM is not initialised on the calling thread.
IMMDeviceEnumerator* CreateEnumerator() {
    IMMDeviceEnumerator* enumerator = nullptr;
    if (FAILED(CoCreateInstance(kClsidMMDeviceEnumerator, nullptr, CLSCTX_INPROC_SERVER, kIidMMDeviceEnumerator,
                                reinterpret_cast<void**>(&enumerator)))) {
        return nullptr;
    }
    return enumerator;
}

std::string DeviceId(IMMDevice* device) {
    LPWSTR id = nullptr;
    if (FAILED(device->GetId(&id)) || !id) return {};
    std::string utf8 = WideStringToUtf8(id);
    // GetId allocates the string with the COM task allocator and leaves it to the caller, so it is
    // freed once the UTF-8 copy exists.
    CoTaskMemFree(id);
    return utf8;
}

// Looks up the default for the console role only. Empty when the flow has no default endpoint or
// its id cannot be read.
std::string DefaultId(IMMDeviceEnumerator* enumerator, EDataFlow flow) {
    ComRef<IMMDevice> device;
    if (FAILED(enumerator->GetDefaultAudioEndpoint(flow, eConsole, device.out())) || !device) return {};
    return DeviceId(device.get());
}

std::string FriendlyName(IMMDevice* device) {
    ComRef<IPropertyStore> store;
    if (FAILED(device->OpenPropertyStore(STGM_READ, store.out())) || !store) return {};
    PROPVARIANT value;
    PropVariantInit(&value);
    std::string label;
    // The type tag is checked first because pwszVal is one member of a union and means nothing for
    // other types.
    if (SUCCEEDED(store->GetValue(kFriendlyName, &value)) && value.vt == VT_LPWSTR && value.pwszVal) {
        label = WideStringToUtf8(value.pwszVal);
    }
    // Frees the string the store allocated. It is also fine after a failed GetValue, since
    // PropVariantInit left the value empty.
    PropVariantClear(&value);
    return label;
}

// Adds one record per active endpoint of a flow. An endpoint that cannot be fetched is skipped,
// while one whose id or name cannot be read is still listed with an empty string there.
void AppendActiveEndpoints(IMMDeviceEnumerator* enumerator, EDataFlow flow, const char* kind,
                           engine::EncodableList& records) {
    const std::string defaultId = DefaultId(enumerator, flow);
    ComRef<IMMDeviceCollection> collection;
    if (FAILED(enumerator->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, collection.out())) || !collection) return;
    UINT count = 0;
    if (FAILED(collection->GetCount(&count))) return;
    for (UINT i = 0; i < count; ++i) {
        ComRef<IMMDevice> device;
        if (FAILED(collection->Item(i, device.out())) || !device) continue;
        std::string id = DeviceId(device.get());
        // Must be worked out before id is moved into the record. The empty check keeps an
        // unreadable id from matching an absent default, as both are "".
        const bool isDefault = !id.empty() && id == defaultId;
        records.push_back(engine::EncodableMap{{"deviceId", std::move(id)},
                                               {"label", FriendlyName(device.get())},
                                               {"kind", kind},
                                               {"isDefault", isDefault}});
    }
}

const std::string* StringEntry(const engine::EncodableValue& map, const char* key) {
    const engine::EncodableValue* value = map.find(key);
    return value ? value->get_if<std::string>() : nullptr;
}

}  // namespace

std::unique_ptr<AudioDevicesChannel> AudioDevicesChannel::Create(engine::BinaryMessenger* messenger) {
    return std::unique_ptr<AudioDevicesChannel>(new AudioDevicesChannel(messenger));
}

AudioDevicesChannel::AudioDevicesChannel(engine::BinaryMessenger* messenger)
    : methodChannel_(messenger, kMethodChannelName),
      eventChannel_(messenger, kEventChannelName),
      dispatcher_(std::make_unique<AudioDevicesDispatcher>()) {
    // Both channels' handlers capture this, so the destructor replaces them with empty ones before
    // anything else is torn down.
    methodChannel_.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            HandleMethodCall(call, std::move(result));
        });
    eventChannel_.setStreamHandler(engine::StreamHandler{
        [this](const engine::EncodableValue&, std::unique_ptr<engine::EventSink> events) -> std::optional<engine::MethodError> {
            eventSink_ = std::move(events);
            return std::nullopt;
        },
        [this](const engine::EncodableValue&) -> std::optional<engine::MethodError> {
            eventSink_.reset();
            return std::nullopt;
        }});
    enumerator_ = CreateEnumerator();
    if (enumerator_) {
        // The Notifier starts with one reference, which belongs to the channel until the
        // destructor releases it. The dispatcher already exists here, so a notification that
        // arrives at once has somewhere to go.
        notifier_ = new Notifier(this);
        enumerator_->RegisterEndpointNotificationCallback(notifier_);
    }
}

AudioDevicesChannel::~AudioDevicesChannel() {
    methodChannel_.setMethodCallHandler({});
    eventChannel_.setStreamHandler({});
    if (enumerator_) {
        if (notifier_) {
            // Unregistering comes before the channel gives up its reference and before the
            // dispatcher goes, because PostDeviceChange reaches the dispatcher through the owner.
            enumerator_->UnregisterEndpointNotificationCallback(notifier_);
            Notifier* notifier = notifier_;
            notifier_ = nullptr;
            notifier->Release();
        }
        IMMDeviceEnumerator* enumerator = enumerator_;
        enumerator_ = nullptr;
        enumerator->Release();
    }
    // Drops tasks that have not run yet; each would call SendDeviceChange on this object.
    dispatcher_.reset();
    eventSink_.reset();
}

void AudioDevicesChannel::HandleMethodCall(const engine::MethodCall& call,
                                           std::unique_ptr<engine::MethodResult> result) const {
    if (call.method == "enumerate") {
        result->success(EnumerateDevices());
    } else if (call.method == "getDefault") {
        const std::string* kind = StringEntry(call.arguments, "kind");
        // Only "audioinput" selects capture. A missing kind or any other text gives the default
        // output device.
        result->success(DefaultDeviceId(kind && *kind == kCaptureKind));
    } else if (call.method == "setDefault") {
        if (!call.arguments.isMap()) return result->error(kBadArgs, "expected map");
        const std::string* deviceId = StringEntry(call.arguments, "deviceId");
        if (!deviceId || deviceId->empty()) return result->error(kBadArgs, "deviceId required");
        // A refused change is reported as a successful call with the value false; the error reply
        // is kept for bad arguments.
        result->success(SetDefaultDevice(*deviceId));
    } else {
        result->notImplemented();
    }
}

// Lists outputs first, then inputs. Without an enumerator the list is empty, which callers cannot
// tell from a machine with no active devices.
engine::EncodableList AudioDevicesChannel::EnumerateDevices() const {
    engine::EncodableList records;
    IMMDeviceEnumerator* enumerator = CreateEnumerator();
    if (!enumerator) return records;
    AppendActiveEndpoints(enumerator, eRender, kRenderKind, records);
    AppendActiveEndpoints(enumerator, eCapture, kCaptureKind, records);
    enumerator->Release();
    return records;
}

std::string AudioDevicesChannel::DefaultDeviceId(bool capture) const {
    IMMDeviceEnumerator* enumerator = CreateEnumerator();
    if (!enumerator) return {};
    std::string id = DefaultId(enumerator, capture ? eCapture : eRender);
    enumerator->Release();
    return id;
}

bool AudioDevicesChannel::SetDefaultDevice(const std::string& deviceId) const {
    IPolicyConfig* policy = nullptr;
    if (FAILED(CoCreateInstance(kClsidPolicyConfigClient, nullptr, CLSCTX_INPROC_SERVER, kIidPolicyConfig,
                                reinterpret_cast<void**>(&policy))) ||
        !policy) {
        return false;
    }
    const std::wstring id = Utf8ToWideString(deviceId);
    bool ok = true;
    // Windows keeps a default per role, so all three are set. A failure does not stop the loop: if
    // only the multimedia role fails, the other two have changed and the result is still false.
    for (int role : {kRoleConsole, kRoleMultimedia, kRoleCommunications}) {
        if (FAILED(policy->SetDefaultEndpoint(id.c_str(), role))) ok = false;
    }
    policy->Release();
    return ok;
}

// Runs as a dispatcher task. With no listener the event is dropped, not kept for a later one.
void AudioDevicesChannel::SendDeviceChange() {
    if (eventSink_) eventSink_->success(engine::EncodableMap{{"event", "deviceChange"}});
}

HRESULT AudioDevicesChannel::Notifier::QueryInterface(REFIID iid, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, kIidUnknown) || IsEqualIID(iid, kIidMMNotificationClient)) {
        *object = static_cast<IMMNotificationClient*>(this);
        // COM requires the returned pointer to carry its own reference, which the caller releases.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG AudioDevicesChannel::Notifier::AddRef() { return ++references_; }

ULONG AudioDevicesChannel::Notifier::Release() {
    // The count is kept in a local because no member may be read after delete this.
    const ULONG count = --references_;
    if (count == 0) delete this;
    return count;
}

// Each notification queues its own task and nothing merges them, so a default change reported for
// three roles produces three events.
HRESULT AudioDevicesChannel::Notifier::PostDeviceChange() {
    AudioDevicesChannel* owner = owner_;
    owner->dispatcher_->Post([owner] { owner->SendDeviceChange(); });
    return S_OK;
}

HRESULT AudioDevicesChannel::Notifier::OnDeviceStateChanged(LPCWSTR, DWORD) { return PostDeviceChange(); }
HRESULT AudioDevicesChannel::Notifier::OnDeviceAdded(LPCWSTR) { return PostDeviceChange(); }
HRESULT AudioDevicesChannel::Notifier::OnDeviceRemoved(LPCWSTR) { return PostDeviceChange(); }
HRESULT AudioDevicesChannel::Notifier::OnDefaultDeviceChanged(EDataFlow, ERole, LPCWSTR) { return PostDeviceChange(); }
// Property changes, such as a rename, send no event.
HRESULT AudioDevicesChannel::Notifier::OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) { return S_OK; }

}  // namespace host
