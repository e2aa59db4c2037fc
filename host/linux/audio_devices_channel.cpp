/*
 * Translates between channel messages and PulseAudioEndpoints, in both directions. A method call
 * is passed to the endpoints with a callback that holds the result, so a reply needs nothing from
 * the channel object itself. Change signals travel the other way, into an event sink that is held
 * only while someone listens; without one they are dropped.
 */
#include "host/linux/audio_devices_channel.h"

#include <QObject>

#include "host/linux/pulse_audio_endpoints.h"

namespace host {
namespace {

constexpr char kCaptureKind[] = "audioinput";
constexpr char kBadArgs[] = "BAD_ARGS";

// Null both for a missing key and for a value of another type, so callers need one check. The
// string still belongs to |map|.
const std::string* stringEntry(const engine::EncodableValue& map, const char* key) {
    const engine::EncodableValue* value = map.find(key);
    return value ? value->get_if<std::string>() : nullptr;
}

engine::EncodableList toRecords(const std::vector<AudioEndpoint>& endpoints) {
    engine::EncodableList records;
    for (const AudioEndpoint& e : endpoints) {
        records.push_back(engine::EncodableMap{
            {"deviceId", e.id}, {"label", e.label}, {"kind", e.kind}, {"isDefault", e.isDefault}});
    }
    return records;
}

}  // namespace

AudioDevicesChannel::AudioDevicesChannel(engine::BinaryMessenger* messenger)
    : methodChannel_(messenger, kMethodChannelName),
      eventChannel_(messenger, kEventChannelName),
      endpoints_(std::make_unique<PulseAudioEndpoints>()) {
    methodChannel_.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            handleMethodCall(call, std::move(result));
        });
    eventChannel_.setStreamHandler(engine::StreamHandler{
        [this](const engine::EncodableValue&, std::unique_ptr<engine::EventSink> events)
            -> std::optional<engine::MethodError> {
            eventSink_ = std::move(events);
            return std::nullopt;
        },
        [this](const engine::EncodableValue&) -> std::optional<engine::MethodError> {
            eventSink_.reset();
            return std::nullopt;
        }});
    // The endpoints are also the context object, so the connection ends with them.
    QObject::connect(endpoints_.get(), &PulseAudioEndpoints::endpointsChanged, endpoints_.get(),
                     [this] { sendDeviceChange(); });
}

AudioDevicesChannel::~AudioDevicesChannel() {
    // The handlers capture this, so they are withdrawn before the members they use go away.
    methodChannel_.setMethodCallHandler({});
    eventChannel_.setStreamHandler({});
    // Answers still due are dropped with it; their calls are answered "not implemented".
    endpoints_.reset();
    eventSink_.reset();
}

void AudioDevicesChannel::handleMethodCall(const engine::MethodCall& call,
                                           std::unique_ptr<engine::MethodResult> result) {
    // The answer comes later, so the result is shared with the callback.
    std::shared_ptr<engine::MethodResult> pending(std::move(result));
    if (call.method == "enumerate") {
        endpoints_->listEndpoints([pending](std::vector<AudioEndpoint> list) { pending->success(toRecords(list)); });
    } else if (call.method == "getDefault") {
        // A missing kind, or any text other than "audioinput", passes false.
        const std::string* kind = stringEntry(call.arguments, "kind");
        endpoints_->defaultId(kind && *kind == kCaptureKind, [pending](std::string id) { pending->success(id); });
    } else if (call.method == "setDefault") {
        if (!call.arguments.isMap()) return pending->error(kBadArgs, "expected map");
        const std::string* deviceId = stringEntry(call.arguments, "deviceId");
        // Bad arguments are answered at once, without asking the endpoints.
        if (!deviceId || deviceId->empty()) return pending->error(kBadArgs, "deviceId required");
        // A refused change is a successful call with the answer false, not an error.
        endpoints_->setDefault(*deviceId, [pending](bool ok) { pending->success(ok); });
    } else {
        pending->notImplemented();
    }
}

void AudioDevicesChannel::sendDeviceChange() {
    // The event carries no devices: a listener has to call enumerate for the new list.
    if (eventSink_) eventSink_->success(engine::EncodableMap{{"event", "deviceChange"}});
}

}  // namespace host
