/*
 * Keeps the device choices in memory and in the preference store, and carries them to the host's
 * audio endpoints and the media client. A setter changes the member first, writes it when a store
 * is there, and for the microphone and speaker goes on to the matching apply step. That step lists
 * the endpoints, drops a choice the host no longer has, and otherwise asks for it as the default.
 * The speaker has a second route through the media engine when the host refuses. The coroutines
 * share the members across suspension points, so the apply steps work on a copied id. load() has
 * to come first for choices to be stored.
 */
#include "core/settings/device_settings.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

#include "core/settings/windows_audio_devices.h"
#include "engine/media/media_device.h"
#include "engine/media/media_engine.h"
#include "engine/storage/preference_store.h"

namespace app {
namespace {

// Both formats are passed on in the order width, height, frame rate. The screen picture is larger
// but runs at half the camera's rate: 1920 x 1080 at 15 gives about 31.1 million pixels a second,
// 1280 x 720 at 30 about 27.6 million.
constexpr int kCameraWidth = 1280;
constexpr int kCameraHeight = 720;
constexpr int kCameraFrameRate = 30;
constexpr int kCameraMaxBitrate = 1'700'000;
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kScreenFrameRate = 15;
constexpr int kScreenMaxBitrate = 2'500'000;

// A cleared choice is stored as "" and load() takes the text as it comes, so an id member may hold
// empty text as well as nothing. Both count as no choice.
bool isBlank(const std::optional<QString>& id) { return !id || id->isEmpty(); }

std::optional<QString> nonEmpty(std::optional<QString> id) {
    if (isBlank(id)) return std::nullopt;
    return id;
}

// The kind has to match along with the id, so a microphone id is not found among the render
// endpoints.
bool hasDevice(const std::vector<WasapiDevice>& devices, const QString& id, const char* kind) {
    return std::any_of(devices.begin(), devices.end(), [&](const WasapiDevice& device) {
        return device.kind() == QLatin1String(kind) && device.deviceId() == id;
    });
}

// A stored JSON list of texts; none when the value is absent, empty or of another shape.
std::optional<QStringList> storedTextList(const engine::PreferenceStore& prefs, const char* key) {
    const std::optional<QString> raw = prefs.getString(QLatin1String(key));
    if (!raw || raw->isEmpty()) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(raw->toUtf8(), &error);
    // An object such as {"a":1} parses without error, hence the separate check for an array.
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    QStringList texts;
    for (const QJsonValue& value : document.array()) {
        // One entry that is not text rejects the whole list: ["a",1] gives none, not ["a"]. A
        // stored [] is still an answer and gives an empty list.
        if (!value.isString()) return std::nullopt;
        texts << value.toString();
    }
    return texts;
}

QString jsonList(const QStringList& texts) {
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(texts)).toJson(QJsonDocument::Compact));
}

}  // namespace

DeviceSettings& DeviceSettings::instance() {
    static DeviceSettings settings;
    return settings;
}

QCoro::Task<void> DeviceSettings::init(std::shared_ptr<engine::PreferenceStore> prefs) {
    co_await instance().load(std::move(prefs));
}

// The default sources look up their instance when called, not here, so building the settings does
// not create the audio or media objects. The audio lambda spells out its reference return type
// because a deduced one would be a copy. audio_() is asked again for each request and its result
// is not kept, since the audio instance is deleted at engine shutdown.
DeviceSettings::DeviceSettings(AudioDevicesSource audio, MediaEngineSource media)
    : audio_(audio ? std::move(audio) : AudioDevicesSource([]() -> WindowsAudioDevices& {
          return WindowsAudioDevices::instance();
      })),
      media_(media ? std::move(media)
                   : MediaEngineSource([] { return engine::media::MediaEngine::instance(); })) {}

QCoro::Task<void> DeviceSettings::load(std::shared_ptr<engine::PreferenceStore> prefs) {
    prefs_ = std::move(prefs);
    // Without a store the saved ids are not read and no device is applied.
    if (!prefs_) co_return;
    cameraId_ = prefs_->getString(QLatin1String(kCameraKey));
    micId_ = prefs_->getString(QLatin1String(kMicKey));
    speakerId_ = prefs_->getString(QLatin1String(kSpeakerKey));
    restoreMonitorSources(*prefs_);
    // Each runs to its end on its own; nothing waits for them.
    applySpeakerOutput();
    // A QCoro task starts running when it is called and goes on after its Task object is dropped.
    // Both tasks use members after suspending, so this object must outlive them.
    applyMicInput();
}

// The sources are restored first because their count sets the limit for the other two lists: with
// two ids and three stored labels, two labels are kept. A shorter list is not padded, so check the
// index before reading a label or audio id by a source's position. A list that cannot be read
// leaves its member as it was.
void DeviceSettings::restoreMonitorSources(const engine::PreferenceStore& prefs) {
    if (const auto sources = storedTextList(prefs, kMonitorSourcesKey)) {
        QStringList kept;
        for (const QString& id : *sources) {
            if (!id.isEmpty()) kept << id;
        }
        monitorSources_ = kept;
    }
    if (const auto labels = storedTextList(prefs, kMonitorLabelsKey))
        monitorLabels_ = labels->mid(0, monitorSources_.size());
    if (const auto audioIds = storedTextList(prefs, kMonitorAudioIdsKey))
        monitorAudioIds_ = audioIds->mid(0, monitorSources_.size());
}

QCoro::Task<void> DeviceSettings::setCamera(std::optional<QString> id) {
    // The member changes before the first suspension, so cameraId() gives the new choice while the
    // write is still pending.
    cameraId_ = nonEmpty(std::move(id));
    if (!prefs_) co_return;
    const QString key = QLatin1String(kCameraKey);
    const QString value = cameraId_.value_or(QString());
    co_await prefs_->setString(key, value);
}

QCoro::Task<void> DeviceSettings::setMic(std::optional<QString> id) {
    micId_ = nonEmpty(std::move(id));
    if (prefs_) {
        const QString key = QLatin1String(kMicKey);
        const QString value = micId_.value_or(QString());
        co_await prefs_->setString(key, value);
    }
    // Runs with or without a store. It reads micId_ afresh, so a choice made while the write was
    // pending is the one applied. After clearing, it returns at once and the system default stays
    // as it is.
    co_await applyMicInput();
}

QCoro::Task<void> DeviceSettings::setSpeaker(std::optional<QString> id) {
    speakerId_ = nonEmpty(std::move(id));
    if (prefs_) {
        const QString key = QLatin1String(kSpeakerKey);
        const QString value = speakerId_.value_or(QString());
        co_await prefs_->setString(key, value);
    }
    co_await applySpeakerOutput();
}

QCoro::Task<std::optional<std::vector<WasapiDevice>>> DeviceSettings::listEndpoints() {
    std::vector<WasapiDevice> devices = co_await audio_().enumerateDevices();
    // The host lists every active endpoint of both flows, so nothing at all means no answer.
    if (devices.empty()) co_return std::nullopt;
    co_return devices;
}

// Removes the key, where clearing through a setter writes "" instead. The field is a reference to
// a member and is reset before the suspension; it is not touched afterwards.
QCoro::Task<void> DeviceSettings::forget(std::optional<QString>& field, QString key) {
    field.reset();
    if (!prefs_) co_return;
    co_await prefs_->remove(key);
}

QCoro::Task<void> DeviceSettings::applyMicInput() {
    if (isBlank(micId_)) co_return;
    // A copy, because a setter may change micId_ while this coroutine is suspended.
    const QString id = *micId_;
    try {
        const auto devices = co_await listEndpoints();
        // Without an answer the check is skipped and the id is still tried. A listing with
        // speakers alone is not empty, so it counts as an answer and the saved microphone is
        // forgotten.
        if (devices && !hasDevice(*devices, id, WasapiDevice::kInputKind)) {
            // Only when the choice is still the one that was looked for.
            const QString key = QLatin1String(kMicKey);
            if (micId_ == id) co_await forget(micId_, key);
            co_return;
        }
        QString kind = QLatin1String(WasapiDevice::kInputKind);
        co_await audio_().setDefaultDevice(id, kind);
    } catch (const std::exception& e) {
        // Caught here because load() starts this task without awaiting it, so no caller would
        // receive the exception.
        qWarning().noquote() << "[Devices] microphone not applied:" << e.what();
    }
}

QCoro::Task<void> DeviceSettings::applySpeakerOutput() {
    if (isBlank(speakerId_)) co_return;
    const QString id = *speakerId_;
    try {
        const auto devices = co_await listEndpoints();
        // Same rule as for the microphone: a missing device ends the attempt, and the media client
        // is not asked for it either.
        if (devices && !hasDevice(*devices, id, WasapiDevice::kOutputKind)) {
            const QString key = QLatin1String(kSpeakerKey);
            if (speakerId_ == id) co_await forget(speakerId_, key);
            co_return;
        }
        QString kind = QLatin1String(WasapiDevice::kOutputKind);
        const bool madeDefault = co_await audio_().setDefaultDevice(id, kind);
        // A refusal comes back as false and leads to the media client's own output. An exception
        // skips that route and goes to the handler below.
        if (madeDefault) co_return;
        co_await routeMediaOutput(id);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Devices] speaker not applied:" << e.what();
    }
}

QCoro::Task<void> DeviceSettings::routeMediaOutput(QString id) {
    // The local shared pointer keeps the engine alive through both awaits.
    const std::shared_ptr<engine::media::MediaEngine> media = media_();
    if (!media) co_return;
    try {
        const QList<engine::media::MediaDevice> listed = co_await media->devices();
        // The result decides only whether a line is logged. A failed listing is caught by itself
        // so that the routing below is still tried.
        const bool known = std::any_of(listed.begin(), listed.end(), [&](const auto& device) {
            return device.kind == engine::media::MediaDeviceKind::AudioOutput &&
                   device.deviceId == id;
        });
        if (!known) {
            qInfo().noquote() << "[Devices] speaker not listed by the media client; asking for"
                              << kVirtualOutputLabel << "with its id";
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Devices] media devices not listed:" << e.what();
    }
    // Listed or not, the media client is asked to play on that id: its output is chosen by id.
    try {
        co_await media->setAudioOutputDevice(id);
    } catch (const std::exception& e) {
        qWarning().noquote() << "[Devices] media output not routed:" << e.what();
    }
}

QCoro::Task<void> DeviceSettings::setMonitorSources(QStringList ids, QStringList labels,
                                                    QStringList audioIds) {
    // Empty ids are dropped before counting, so the other lists are cut to the number of ids kept,
    // not the number passed in.
    QStringList kept;
    for (const QString& id : ids) {
        if (!id.isEmpty()) kept << id;
    }
    monitorSources_ = kept;
    monitorLabels_ = labels.mid(0, kept.size());
    monitorAudioIds_ = audioIds.mid(0, kept.size());
    if (!prefs_) co_return;
    // The three texts are built before the first write suspends, so another call that replaces the
    // lists meanwhile does not change what this one stores.
    const QString sources = jsonList(monitorSources_);
    const QString names = jsonList(monitorLabels_);
    const QString audio = jsonList(monitorAudioIds_);
    const QString sourcesKey = QLatin1String(kMonitorSourcesKey);
    const QString labelsKey = QLatin1String(kMonitorLabelsKey);
    const QString audioKey = QLatin1String(kMonitorAudioIdsKey);
    co_await prefs_->setString(sourcesKey, sources);
    co_await prefs_->setString(labelsKey, names);
    co_await prefs_->setString(audioKey, audio);
}

engine::media::CameraCaptureOptions DeviceSettings::cameraCaptureOptions() const {
    engine::media::CameraCaptureOptions options;
    // With no camera chosen the options carry an empty id.
    options.deviceId = cameraId_.value_or(QString());
    options.format = {kCameraWidth, kCameraHeight, kCameraFrameRate};
    options.maxBitrate = kCameraMaxBitrate;
    return options;
}

engine::media::AudioCaptureOptions DeviceSettings::audioCaptureOptions() const {
    // No device id: capture follows the system default, which applyMicInput set.
    engine::media::AudioCaptureOptions options;
    options.echoCancellation = true;
    options.noiseSuppression = true;
    options.autoGainControl = true;
    options.highPassFilter = false;
    options.typingNoiseDetection = true;
    return options;
}

engine::media::RoomOptions DeviceSettings::roomOptions(
    std::optional<engine::media::VideoPublishOptions> videoPublishOptions) const {
    engine::media::RoomOptions options;
    options.defaultCameraCaptureOptions = cameraCaptureOptions();
    options.defaultScreenShareCaptureOptions.format = {kScreenWidth, kScreenHeight,
                                                       kScreenFrameRate};
    options.defaultScreenShareCaptureOptions.maxBitrate = kScreenMaxBitrate;
    options.defaultAudioCaptureOptions = audioCaptureOptions();
    options.defaultAudioPublishOptions.dtx = true;
    options.defaultAudioPublishOptions.red = true;
    // Options passed by the caller replace the defaults below as a whole; the two are not merged,
    // so a field the caller left unset is not filled in from here.
    if (videoPublishOptions) {
        options.defaultVideoPublishOptions = *videoPublishOptions;
    } else {
        engine::media::VideoPublishOptions video;
        video.codec = engine::media::VideoCodec::VP8;
        video.simulcast = true;
        video.backupCodec = {.enabled = true, .codec = engine::media::VideoCodec::VP8,
                             .simulcast = true};
        options.defaultVideoPublishOptions = video;
    }
    options.adaptiveStream = true;
    options.dynacast = false;
    return options;
}

}  // namespace app
