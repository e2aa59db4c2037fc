#pragma once

#include "engine/media/livekit/video_capturer.h"

#include <api/scoped_refptr.h>
#include <rtc_base/platform_thread.h>

#include <atomic>

namespace engine::media {

// Draws a moving test picture (bars that slide by one step a frame) at a fixed size and rate;
// the camera and screen of machines without capture devices. Its thread is started as libwebrtc's
// camera module starts its capture thread (at high priority, real-time where allowed), so that a
// machine without a camera takes the camera's path.
class SyntheticVideoCapturer final : public VideoCapturer {
public:
    SyntheticVideoCapturer(rtc::scoped_refptr<CaptureVideoSource> source, int width, int height, int fps);
    ~SyntheticVideoCapturer() override;

    bool start(QString* error) override;
    void stop() override;

private:
    void run();

    rtc::scoped_refptr<CaptureVideoSource> source_;
    const int width_;
    const int height_;
    const int fps_;
    std::atomic<bool> running_{false};
    rtc::PlatformThread thread_;
};

}  // namespace engine::media
