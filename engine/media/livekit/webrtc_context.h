/*
 * Declares the object that owns libwebrtc's threads, audio device and peer connection factory, and
 * lends them out as plain pointers. Those pointers are good only while the context lives, so
 * whatever uses them has to be gone before it.
 */
#pragma once

#include "engine/media/livekit/livekit_engine_options.h"

#include <api/peer_connection_interface.h>
#include <api/scoped_refptr.h>
#include <modules/audio_device/include/audio_device.h>
#include <rtc_base/thread.h>

#include <memory>

namespace engine::media {

// A forward declaration is enough: the constructor and destructor, which need the full type to
// handle the reference, are defined in the .cpp.
class PulseAudioDeviceModule;

// libwebrtc's threads and its peer connection factory, with our audio device module, Opus, VP8
// and libwebrtc's audio processing (echo cancellation, noise suppression, gain control).
class WebRtcContext {
public:
    explicit WebRtcContext(LiveKitEngineOptions options);
    ~WebRtcContext();
    WebRtcContext(const WebRtcContext&) = delete;
    WebRtcContext& operator=(const WebRtcContext&) = delete;

    const LiveKitEngineOptions& options() const { return options_; }
    // Null when the factory could not be created.
    webrtc::PeerConnectionFactoryInterface* factory() const { return factory_.get(); }
    rtc::Thread* signalingThread() const { return signaling_.get(); }
    rtc::Thread* workerThread() const { return worker_.get(); }
    PulseAudioDeviceModule* audioDevice() const { return adm_.get(); }

    rtc::scoped_refptr<webrtc::PeerConnectionInterface> createPeerConnection(
        const webrtc::PeerConnectionInterface::RTCConfiguration& config, webrtc::PeerConnectionObserver* observer,
        QString* error);

private:
    LiveKitEngineOptions options_;
    std::unique_ptr<rtc::Thread> network_;
    std::unique_ptr<rtc::Thread> worker_;
    std::unique_ptr<rtc::Thread> signaling_;
    // Cleared by the destructor on the worker thread, before the threads stop, and not left to
    // member destruction.
    rtc::scoped_refptr<PulseAudioDeviceModule> adm_;
    rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> factory_;
};

}  // namespace engine::media
