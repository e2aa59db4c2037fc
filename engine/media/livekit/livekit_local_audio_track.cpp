/*
 * The track's life is tied to the senders that carry it: stop takes the libwebrtc track off each
 * attached sender and restart puts the same one back, so no new track or negotiation is started
 * here.
 */
#include "engine/media/livekit/livekit_local_audio_track.h"

#include "engine/media/livekit/pulse_audio_device_module.h"
#include "engine/media/livekit/webrtc_context.h"

namespace engine::media {

LiveKitLocalAudioTrack::LiveKitLocalAudioTrack(std::shared_ptr<WebRtcContext> context, TrackSource source,
                                               AudioCaptureOptions options)
    : LocalAudioTrack(source, options), context_(std::move(context)) {
    cricket::AudioOptions audio;
    audio.echo_cancellation = options.echoCancellation;
    audio.noise_suppression = options.noiseSuppression;
    audio.auto_gain_control = options.autoGainControl;
    audio.highpass_filter = options.highPassFilter;
    auto audioSource = context_->factory()->CreateAudioSource(audio);
    rtcTrack_ = context_->factory()->CreateAudioTrack(id().toStdString(), audioSource.get());
    // The input device is set on the context's audio device, not on this track, so it is shared
    // with other tracks of the same context. An empty id leaves the device as it is.
    if (!options.deviceId.isEmpty()) context_->audioDevice()->setInputDevice(options.deviceId.toStdString());
}

QCoro::Task<void> LiveKitLocalAudioTrack::stop() {
    // The senders stay in the list, so that restart can find them.
    for (const auto& sender : senders_) sender->SetTrack(nullptr);
    setStopped(true);
    co_return;
}

QCoro::Task<void> LiveKitLocalAudioTrack::restart() {
    for (const auto& sender : senders_) sender->SetTrack(rtcTrack_.get());
    setStopped(false);
    co_return;
}

void LiveKitLocalAudioTrack::attachSender(rtc::scoped_refptr<webrtc::RtpSenderInterface> sender) {
    // A sender attached twice is kept once.
    if (!senders_.contains(sender)) senders_.append(std::move(sender));
}

void LiveKitLocalAudioTrack::detachSender(const rtc::scoped_refptr<webrtc::RtpSenderInterface>& sender) {
    senders_.removeAll(sender);
}

}  // namespace engine::media
