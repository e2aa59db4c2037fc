#pragma once

#include "engine/media/local_audio_track.h"

#include <api/media_stream_interface.h>
#include <api/rtp_sender_interface.h>

#include <QList>
#include <memory>

namespace engine::media {

class WebRtcContext;

// The microphone as a libwebrtc audio track; the processing options go to libwebrtc's audio
// processing. Capture runs while some publication sends the track.
class LiveKitLocalAudioTrack final : public LocalAudioTrack {
public:
    LiveKitLocalAudioTrack(std::shared_ptr<WebRtcContext> context, TrackSource source, AudioCaptureOptions options);

    QCoro::Task<void> stop() override;
    QCoro::Task<void> restart() override;

    rtc::scoped_refptr<webrtc::AudioTrackInterface> rtcTrack() const { return rtcTrack_; }
    void setEnabled(bool enabled) { rtcTrack_->set_enabled(enabled); }
    // The sender that publishes the track: detached while stopped so that capture ends.
    void attachSender(rtc::scoped_refptr<webrtc::RtpSenderInterface> sender);
    void detachSender(const rtc::scoped_refptr<webrtc::RtpSenderInterface>& sender);

private:
    std::shared_ptr<WebRtcContext> context_;
    rtc::scoped_refptr<webrtc::AudioTrackInterface> rtcTrack_;
    QList<rtc::scoped_refptr<webrtc::RtpSenderInterface>> senders_;
};

}  // namespace engine::media
