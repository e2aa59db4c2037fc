#pragma once

#include "engine/media/local_video_track.h"

#include <api/media_stream_interface.h>

#include <memory>

namespace engine::media {

class CaptureVideoSource;
class FrameRelay;
class VideoCapturer;
class WebRtcContext;

// A camera, screen or synthetic picture as a libwebrtc video track.
class LiveKitLocalVideoTrack final : public LocalVideoTrack {
public:
    // Opens the capturer; throws MediaError when it cannot start.
    static std::shared_ptr<LiveKitLocalVideoTrack> create(std::shared_ptr<WebRtcContext> context, TrackSource source,
                                                          QString deviceId, VideoCaptureFormat format);
    ~LiveKitLocalVideoTrack() override;

    QCoro::Task<void> stop() override;
    QCoro::Task<void> restart() override;

    rtc::scoped_refptr<webrtc::VideoTrackInterface> rtcTrack() const { return rtcTrack_; }
    // Black frames while muted; capture goes on until stop().
    void setEnabled(bool enabled);

    LiveKitLocalVideoTrack(std::shared_ptr<WebRtcContext> context, TrackSource source, QString deviceId,
                           VideoCaptureFormat format);

protected:
    void sinksChanged() override;

private:
    std::unique_ptr<VideoCapturer> makeCapturer() const;

    std::shared_ptr<WebRtcContext> context_;
    rtc::scoped_refptr<CaptureVideoSource> source_;
    rtc::scoped_refptr<webrtc::VideoTrackInterface> rtcTrack_;
    std::unique_ptr<VideoCapturer> capturer_;
    std::unique_ptr<FrameRelay> preview_;
};

}  // namespace engine::media
