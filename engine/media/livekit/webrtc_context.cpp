/*
 * Starts three libwebrtc threads and builds on them the audio device, the media engine and last
 * the peer connection factory, all in the constructor. The pieces are gathered in a dependencies
 * struct whose ownership passes to the factory. createPeerConnection() then only asks that factory
 * for connections, or reports why there is none. The destructor takes things down in the opposite
 * direction: factory, audio device, threads.
 */
#include "engine/media/livekit/webrtc_context.h"

#include "engine/media/livekit/core_aware_encoder_factory.h"
#include "engine/media/livekit/ordinary_task_queue_factory.h"
#include "engine/media/livekit/pulse_audio_device_module.h"

#include <api/audio_codecs/audio_decoder_factory_template.h>
#include <api/audio_codecs/audio_encoder_factory_template.h>
#include <api/audio_codecs/opus/audio_decoder_opus.h>
#include <api/audio_codecs/opus/audio_encoder_opus.h>
#include <api/call/call_factory_interface.h>
#include <api/create_peerconnection_factory.h>
#include <api/rtc_event_log/rtc_event_log_factory.h>
#include <api/task_queue/default_task_queue_factory.h>
#include <api/transport/field_trial_based_config.h>
#include <api/video_codecs/builtin_video_decoder_factory.h>
#include <api/video_codecs/builtin_video_encoder_factory.h>
#include <media/engine/webrtc_media_engine.h>
#include <modules/audio_processing/include/audio_processing.h>
#include <rtc_base/fake_network.h>
#include <rtc_base/logging.h>
#include <rtc_base/ssl_adapter.h>

#include <QString>
#include <mutex>

namespace engine::media {

namespace {

void initializeProcessWide(int logSeverity) {
    static std::once_flag once;
    std::call_once(once, [] { rtc::InitializeSSL(); });
    // Set again by each new context, as this lies outside the once-only part: the log level
    // belongs to the process and the latest context wins. Values are forced into 0 to 4, so 9
    // becomes 4, which is no logging, and -1 becomes 0, the most verbose.
    rtc::LogMessage::LogToDebug(static_cast<rtc::LoggingSeverity>(std::clamp(logSeverity, 0, 4)));
}

}  // namespace

WebRtcContext::WebRtcContext(LiveKitEngineOptions options) : options_(std::move(options)) {
    initializeProcessWide(options_.webrtcLogSeverity);
    // Only this thread gets a socket server, because it has to wait on sockets as well as on
    // posted tasks.
    network_ = rtc::Thread::CreateWithSocketServer();
    network_->SetName("lk-network", nullptr);
    network_->Start();
    worker_ = rtc::Thread::Create();
    worker_->SetName("lk-worker", nullptr);
    worker_->Start();
    signaling_ = rtc::Thread::Create();
    signaling_->SetName("lk-signaling", nullptr);
    signaling_->Start();

    webrtc::PeerConnectionFactoryDependencies deps;
    deps.network_thread = network_.get();
    deps.worker_thread = worker_.get();
    deps.signaling_thread = signaling_.get();
    // Declared in deps first, since the event log factory, the audio device and the media engine
    // below are given plain pointers to it. Moving deps later hands over ownership without moving
    // the object, so those pointers keep their target.
    deps.task_queue_factory = std::make_unique<OrdinaryTaskQueueFactory>(webrtc::CreateDefaultTaskQueueFactory());
    deps.call_factory = webrtc::CreateCallFactory();
    deps.event_log_factory = std::make_unique<webrtc::RtcEventLogFactory>(deps.task_queue_factory.get());
    deps.trials = std::make_unique<webrtc::FieldTrialBasedConfig>();

    // BlockingCall runs this on the worker thread and waits for it, so the captured pointers hold
    // for the whole call. The destructor gives the reference back on the same thread.
    adm_ = worker_->BlockingCall([this, queue = deps.task_queue_factory.get()] {
        return PulseAudioDeviceModule::create(queue, options_.audioInput, options_.playAudio);
    });

    cricket::MediaEngineDependencies media;
    media.task_queue_factory = deps.task_queue_factory.get();
    media.adm = adm_;
    // The built-in audio codec set of this libwebrtc lacks Opus: the factories are made here.
    media.audio_encoder_factory = webrtc::CreateAudioEncoderFactory<webrtc::AudioEncoderOpus>();
    media.audio_decoder_factory = webrtc::CreateAudioDecoderFactory<webrtc::AudioDecoderOpus>();
    media.audio_processing = webrtc::AudioProcessingBuilder().Create();
    media.video_encoder_factory = std::make_unique<CoreAwareEncoderFactory>(webrtc::CreateBuiltinVideoEncoderFactory());
    media.video_decoder_factory = webrtc::CreateBuiltinVideoDecoderFactory();
    media.trials = deps.trials.get();
    deps.media_engine = cricket::CreateMediaEngine(std::move(media));

    // Replaces the machine's real interfaces with a single loopback one. The ignore mask below has
    // to be cleared too: with its default the only interface would be filtered out and no
    // connection could find an address.
    if (options_.loopbackOnly) {
        auto loopback = std::make_unique<rtc::FakeNetworkManager>();
        loopback->AddInterface(rtc::SocketAddress("127.0.0.1", 0), "lo", rtc::ADAPTER_TYPE_LOOPBACK);
        deps.network_manager = std::move(loopback);
    }
    factory_ = webrtc::CreateModularPeerConnectionFactory(std::move(deps));
    // The factory can be null here; the context then still exists, and createPeerConnection()
    // reports the failure.
    if (factory_ && options_.loopbackOnly) {
        webrtc::PeerConnectionFactoryInterface::Options factoryOptions;
        factoryOptions.network_ignore_mask = 0;  // loopback is ignored by default
        factory_->SetOptions(factoryOptions);
    }
}

WebRtcContext::~WebRtcContext() {
    // The factory goes first because it works on all three threads and must be released while they
    // run. The device follows on the worker thread, which therefore cannot be stopped earlier.
    factory_ = nullptr;
    if (adm_) worker_->BlockingCall([this] { adm_ = nullptr; });
    signaling_->Stop();
    worker_->Stop();
    network_->Stop();
}

rtc::scoped_refptr<webrtc::PeerConnectionInterface> WebRtcContext::createPeerConnection(
    const webrtc::PeerConnectionInterface::RTCConfiguration& config, webrtc::PeerConnectionObserver* observer,
    QString* error) {
    if (!factory_) {
        if (error) *error = QStringLiteral("media engine unavailable");
        return nullptr;
    }
    // Only the observer is supplied. It is a plain pointer that libwebrtc calls back, so it must
    // outlive the connection.
    webrtc::PeerConnectionDependencies deps(observer);
    auto result = factory_->CreatePeerConnectionOrError(config, std::move(deps));
    if (!result.ok()) {
        if (error) *error = QString::fromStdString(result.error().message());
        return nullptr;
    }
    return result.MoveValue();
}

}  // namespace engine::media
