/*
 * A libwebrtc frame sink that holds a capture module and a CaptureVideoSource, so OnFrame is the
 * entry through which the module can hand over pictures, possibly on a capture thread of its own.
 */
#pragma once

#include "engine/media/livekit/video_capturer.h"

#include <api/video/video_frame.h>
#include <api/video/video_sink_interface.h>
#include <modules/video_capture/video_capture.h>

namespace engine::media {

// A V4L2 camera through libwebrtc's capture module.
class CameraCapturer final : public VideoCapturer, public rtc::VideoSinkInterface<webrtc::VideoFrame> {
public:
    CameraCapturer(rtc::scoped_refptr<CaptureVideoSource> source, QString deviceId, int width, int height, int fps);
    ~CameraCapturer() override;

    bool start(QString* error) override;
    void stop() override;
    void OnFrame(const webrtc::VideoFrame& frame) override;

private:
    rtc::scoped_refptr<CaptureVideoSource> source_;
    QString deviceId_;
    int width_;
    int height_;
    int fps_;
    // Reference-counted, so the module outlives this object if another holder remains.
    rtc::scoped_refptr<webrtc::VideoCaptureModule> module_;
};

}  // namespace engine::media
