#include "engine/media/livekit/synthetic_video_capturer.h"

#include "engine/media/livekit/capture_video_source.h"

#include <api/video/i420_buffer.h>
#include <rtc_base/time_utils.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace engine::media {

SyntheticVideoCapturer::SyntheticVideoCapturer(rtc::scoped_refptr<CaptureVideoSource> source, int width, int height,
                                               int fps)
    : source_(std::move(source)), width_(width & ~1), height_(height & ~1), fps_(std::max(1, fps)) {}

SyntheticVideoCapturer::~SyntheticVideoCapturer() { stop(); }

bool SyntheticVideoCapturer::start(QString*) {
    if (running_.exchange(true)) return true;
    thread_ = rtc::PlatformThread::SpawnJoinable([this] { run(); }, "SynthCapture",
                                                 rtc::ThreadAttributes().SetPriority(rtc::ThreadPriority::kHigh));
    return true;
}

void SyntheticVideoCapturer::stop() {
    running_ = false;
    thread_.Finalize();
}

void SyntheticVideoCapturer::run() {
    const auto interval = std::chrono::microseconds(1'000'000 / fps_);
    auto next = std::chrono::steady_clock::now();
    uint32_t frame = 0;
    constexpr int kBars = 8;
    while (running_) {
        auto buffer = webrtc::I420Buffer::Create(width_, height_);
        // Eight vertical bars of rising brightness, shifted a little every frame, so that the
        // encoder has motion and detail to work on.
        // Every row is the same: the first is drawn and copied to the others, which keeps a
        // machine that runs many of these cameras free for their encoders.
        const int shift = static_cast<int>(frame * 4 % width_);
        uint8_t* first = buffer->MutableDataY();
        for (int x = 0; x < width_; ++x) {
            const int bar = ((x + shift) % width_) * kBars / width_;
            first[x] = static_cast<uint8_t>(16 + bar * 219 / (kBars - 1));
        }
        for (int y = 1; y < height_; ++y) std::memcpy(first + y * buffer->StrideY(), first, width_);
        const int chromaHeight = (height_ + 1) / 2;
        for (int y = 0; y < chromaHeight; ++y) {
            std::memset(buffer->MutableDataU() + y * buffer->StrideU(), 128 + (y * 64 / chromaHeight), buffer->ChromaWidth());
            std::memset(buffer->MutableDataV() + y * buffer->StrideV(), 128 - (y * 64 / chromaHeight), buffer->ChromaWidth());
        }
        source_->deliver(webrtc::VideoFrame::Builder()
                             .set_video_frame_buffer(buffer)
                             .set_timestamp_us(rtc::TimeMicros())
                             .build());
        ++frame;
        next += interval;
        std::this_thread::sleep_until(next);
    }
}

}  // namespace engine::media
