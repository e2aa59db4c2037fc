/*
 * Makes rooms and local tracks that all share one lazily created WebRtcContext, and lists the
 * devices they can capture from. Camera and screen requests resolve to a device id first, and
 * LiveKitLocalVideoTrack then picks the capturer from that id. With the syntheticVideo option on,
 * test sources join the device lists and stand in when no real camera or screen is found.
 */
#include "engine/media/livekit/livekit_media_engine.h"

#include "engine/media/livekit/livekit_local_audio_track.h"
#include "engine/media/livekit/livekit_local_video_track.h"
#include "engine/media/livekit/livekit_room.h"
#include "engine/media/livekit/pulse_audio_device_module.h"
#include "engine/media/livekit/pulse_audio_devices.h"
#include "engine/media/livekit/screen_capturer.h"
#include "engine/media/livekit/webrtc_context.h"
#include "engine/media/media_error.h"

#include <modules/video_capture/video_capture_factory.h>

#include <QCoroFuture>
#include <QMetaMethod>
#include <QtConcurrent/QtConcurrentRun>

namespace engine::media {

// The "synthetic:" prefix must match the one LiveKitLocalVideoTrack tests for, or these ids would
// be opened as real devices.
const QString LiveKitMediaEngine::kSyntheticCameraId = QStringLiteral("synthetic:camera");
const QString LiveKitMediaEngine::kSyntheticScreenId = QStringLiteral("synthetic:screen");

namespace {

// Gives an empty list when no device info can be created, which callers treat like having no
// camera.
QList<MediaDevice> listCameras() {
    QList<MediaDevice> out;
    std::unique_ptr<webrtc::VideoCaptureModule::DeviceInfo> info(webrtc::VideoCaptureFactory::CreateDeviceInfo());
    if (!info) return out;
    for (uint32_t i = 0; i < info->NumberOfDevices(); ++i) {
        char name[256] = {};
        char unique[256] = {};
        // Zero means success; a device whose name cannot be read is left out. The unique name
        // becomes the device id, since the display name need not differ between two equal cameras.
        if (info->GetDeviceName(i, name, sizeof name, unique, sizeof unique) == 0)
            out.append({QString::fromUtf8(unique), QString::fromUtf8(name), MediaDeviceKind::VideoInput});
    }
    return out;
}

}  // namespace

LiveKitMediaEngine::LiveKitMediaEngine(LiveKitEngineOptions options, QObject* parent)
    : MediaEngine(parent), options_(std::move(options)) {}

LiveKitMediaEngine::~LiveKitMediaEngine() = default;

const LiveKitEngineOptions& LiveKitMediaEngine::options() const { return options_; }

// Const, so that getters can use it too; this is why context_ is mutable. The first call builds
// the context and later ones return the same pointer.
const std::shared_ptr<WebRtcContext>& LiveKitMediaEngine::context() const {
    if (!context_) context_ = std::make_shared<WebRtcContext>(options_);
    return context_;
}

void LiveKitMediaEngine::connectNotify(const QMetaMethod& signal) {
    MediaEngine::connectNotify(signal);
    // Qt calls this for each connection to any signal of the engine. The watcher_ test keeps it to
    // one watcher however many listeners join, so a change is not reported twice.
    if (watcher_ || signal != QMetaMethod::fromSignal(&MediaEngine::devicesChanged)) return;
    watcher_ = new DeviceChangeWatcher(this);
    connect(watcher_, &DeviceChangeWatcher::changed, this, &MediaEngine::devicesChanged);
}

std::shared_ptr<MediaRoom> LiveKitMediaEngine::createRoom(RoomOptions options) {
    return std::make_shared<LiveKitRoom>(this, context(), std::move(options));
}

// A given id is used without checking it against the list, so a wrong one shows up only when the
// capturer starts. An empty id means the first camera listed, then the synthetic one if allowed. A
// MediaError thrown here reaches the caller when the task is awaited.
QCoro::Task<std::shared_ptr<LocalVideoTrack>> LiveKitMediaEngine::createCameraTrack(CameraCaptureOptions options) {
    QString id = options.deviceId;
    if (id.isEmpty()) {
        const auto cameras = listCameras();
        if (!cameras.isEmpty()) id = cameras.first().deviceId;
        else if (this->options().syntheticVideo) id = kSyntheticCameraId;
        else throw MediaError(QStringLiteral("no camera"));
    }
    co_return LiveKitLocalVideoTrack::create(context(), TrackSource::Camera, id, options.format);
}

QCoro::Task<std::shared_ptr<LocalVideoTrack>> LiveKitMediaEngine::createScreenShareTrack(ScreenShareCaptureOptions options) {
    QString id = options.sourceId;
    if (id.isEmpty()) {
        // Only whole screens are considered for the default; sharing any other kind of source
        // needs its id.
        const auto screens = ScreenCapturer::sources({DesktopSourceKind::Screen});
        if (!screens.isEmpty()) id = screens.first().id;
        else if (this->options().syntheticVideo) id = kSyntheticScreenId;
        else throw MediaError(QStringLiteral("no screen"));
    }
    co_return LiveKitLocalVideoTrack::create(context(), TrackSource::ScreenShare, id, options.format);
}

QCoro::Task<std::shared_ptr<LocalAudioTrack>> LiveKitMediaEngine::createAudioTrack(AudioCaptureOptions options) {
    co_return std::make_shared<LiveKitLocalAudioTrack>(context(), TrackSource::Microphone, std::move(options));
}

QCoro::Task<QList<MediaDevice>> LiveKitMediaEngine::devices() {
    // The order is cameras, test pattern, then the PulseAudio devices, so the test pattern never
    // comes before a real camera.
    QList<MediaDevice> out = listCameras();
    if (options().syntheticVideo) out.append({kSyntheticCameraId, QStringLiteral("Test pattern"), MediaDeviceKind::VideoInput});
    // PulseAudio is asked on a worker thread: it may take a moment to answer.
    out += co_await QtConcurrent::run(&listPulseAudioDevices);
    co_return out;
}

QCoro::Task<QList<DesktopSource>> LiveKitMediaEngine::desktopSources(QList<DesktopSourceKind> kinds) {
    QList<DesktopSource> out = ScreenCapturer::sources(kinds);
    // An empty list of kinds counts as no filter for the test screen; a list without Screen leaves
    // it out.
    if (options().syntheticVideo && (kinds.isEmpty() || kinds.contains(DesktopSourceKind::Screen)))
        out.append({kSyntheticScreenId, QStringLiteral("Test screen"), DesktopSourceKind::Screen});
    co_return out;
}

QCoro::Task<void> LiveKitMediaEngine::setAudioOutputDevice(QString deviceId) {
    // Choosing an output before any room or track exists already creates the context, and so does
    // asking for the current one below.
    context()->audioDevice()->setOutputDevice(deviceId.toStdString());
    co_return;
}

QString LiveKitMediaEngine::audioOutputDevice() const {
    return QString::fromStdString(context()->audioDevice()->outputDevice());
}

}  // namespace engine::media
