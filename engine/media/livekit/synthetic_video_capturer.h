#pragma once

#include "engine/media/livekit/video_capturer.h"

#include <api/scoped_refptr.h>

#include <atomic>
#include <thread>

namespace engine::media {

// Draws a moving test picture (bars that slide by one step a frame) at a fixed size and rate;
// the camera and screen of machines without capture devices.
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
    std::thread thread_;
};

}  // namespace engine::media
