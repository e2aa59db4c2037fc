#include "core/settings/windows_audio_devices.h"

#include <QTimer>

#include "engine/async/event_stream.h"
#include "engine/core/engine.h"

namespace app {
namespace {

// Answers every message "not implemented": where there is no engine there is no host.
class AbsentHostMessenger : public engine::BinaryMessenger {
public:
    void send(const std::string&, engine::ByteBuffer, engine::BinaryReply reply) override {
        // The reply is posted to the event loop, so it arrives after send() has returned, as a
        // real host's answer would. It needs a running loop to be delivered.
        if (reply) QTimer::singleShot(0, [reply = std::move(reply)] { reply({}); });
    }
    void setMessageHandler(const std::string&, engine::BinaryMessageHandler) override {}
};

// A plain pointer instead of a static object, so that the shutdown hook can choose the moment of
// deletion.
WindowsAudioDevices* gInstance = nullptr;

// A missing key and a value of another type both give none; an empty text is still a value.
std::optional<QString> stringField(const engine::EncodableValue& record, const char* key) {
    const engine::EncodableValue* value = record.find(key);
    const std::string* text = value ? value->get_if<std::string>() : nullptr;
    if (!text) return std::nullopt;
    return QString::fromStdString(*text);
}

}  // namespace

// The first call decides which messenger is used and later calls return the same object, so the
// primary engine should exist by then if the host is to be reached.
WindowsAudioDevices& WindowsAudioDevices::instance() {
    if (gInstance) return *gInstance;
    engine::Engine* engine = engine::Engine::primary();
    if (!engine) {
        static AbsentHostMessenger absent;
        gInstance = new WindowsAudioDevices(&absent);
        return *gInstance;
    }
    gInstance = new WindowsAudioDevices(engine->appMessenger());
    // Its event subscription must go while the messenger still works.
    engine->addShutdownHook([] {
        delete gInstance;
        gInstance = nullptr;
    });
    return *gInstance;
}

// The messenger is not owned and is used again by startListening(), so it must outlive this
// object.
WindowsAudioDevices::WindowsAudioDevices(engine::BinaryMessenger* messenger, QObject* parent)
    : QObject(parent), messenger_(messenger), channel_(messenger, kMethodChannel) {}

WindowsAudioDevices::~WindowsAudioDevices() = default;

std::optional<std::vector<WasapiDevice>> WindowsAudioDevices::parseDevices(const engine::EncodableValue& answer) {
    // A null answer means an empty list, while an answer that is not a list gives none.
    if (answer.isNull()) return std::vector<WasapiDevice>{};
    const engine::EncodableList* list = answer.get_if<engine::EncodableList>();
    if (!list) return std::nullopt;
    std::vector<WasapiDevice> devices;
    devices.reserve(list->size());
    for (const engine::EncodableValue& record : *list) {
        if (!record.isMap()) return std::nullopt;
        auto deviceId = stringField(record, "deviceId");
        auto label = stringField(record, "label");
        auto kind = stringField(record, "kind");
        const engine::EncodableValue* isDefault = record.find("isDefault");
        // One bad record rejects the whole answer: if the second of two has no label, the result
        // is none, not one device. A shortened list would make DeviceSettings forget a saved
        // device that was merely left out.
        if (!deviceId || !label || !kind || !isDefault || !isDefault->isBool()) return std::nullopt;
        devices.emplace_back(std::move(*deviceId), std::move(*label), std::move(*kind), isDefault->asBool());
    }
    return devices;
}

QCoro::Task<std::vector<WasapiDevice>> WindowsAudioDevices::enumerateDevices() {
    // Named values, not temporaries, inside co_await: GCC 12 miscompiles literals there.
    std::string method = "enumerate";
    const engine::MethodResponse response = co_await channel_.invoke(std::move(method));
    if (!response.isSuccess()) co_return std::vector<WasapiDevice>{};
    co_return parseDevices(response.value()).value_or(std::vector<WasapiDevice>{});
}

QCoro::Task<bool> WindowsAudioDevices::setDefaultDevice(QString deviceId, QString kind) {
    std::string method = "setDefault";
    engine::EncodableValue arguments =
        engine::EncodableMap{{"deviceId", deviceId.toStdString()}, {"kind", kind.toStdString()}};
    const engine::MethodResponse response = co_await channel_.invoke(std::move(method), std::move(arguments));
    if (!response.isSuccess()) co_return false;
    const bool* ok = response.value().get_if<bool>();
    // True needs a successful response holding the boolean true; a null or another type counts as
    // refusal, which sends the speaker choice on to the media client.
    co_return ok && *ok;
}

QCoro::Task<std::optional<QString>> WindowsAudioDevices::getDefaultDeviceId() {
    // Only the capture default is ever needed.
    std::string method = "getDefault";
    engine::EncodableValue arguments = engine::EncodableMap{{"kind", WasapiDevice::kInputKind}};
    const engine::MethodResponse response = co_await channel_.invoke(std::move(method), std::move(arguments));
    if (!response.isSuccess()) co_return std::nullopt;
    const std::string* id = response.value().get_if<std::string>();
    // A successful answer without text, such as null, also gives none.
    if (!id) co_return std::nullopt;
    co_return QString::fromStdString(*id);
}

void WindowsAudioDevices::startListening() {
    // Makes repeated calls harmless: the stream opened first stays and no second subscription is
    // made.
    if (events_) return;
    events_ = std::make_unique<engine::EventStream>(*messenger_, kEventChannel);
    // Errors on the stream are of no interest: no host, no changes.
    connect(events_.get(), &engine::EventStream::eventReceived, this, [this] { emit onDeviceChange(); });
    // Comes after connect() so that an event arriving right away is not missed. The signal carries
    // no details, so a receiver has to enumerate again to learn what changed.
    events_->listen();
}

}  // namespace app
