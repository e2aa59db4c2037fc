#pragma once

#include "engine/media/i420_buffer.h"

#include <api/video/video_frame_buffer.h>

namespace engine::media {

// A libwebrtc picture seen as our I420Buffer, without a copy.
class WebRtcI420Buffer final : public I420Buffer {
public:
    explicit WebRtcI420Buffer(rtc::scoped_refptr<webrtc::I420BufferInterface> buffer) : buffer_(std::move(buffer)) {}

    int width() const override { return buffer_->width(); }
    int height() const override { return buffer_->height(); }
    const uint8_t* dataY() const override { return buffer_->DataY(); }
    const uint8_t* dataU() const override { return buffer_->DataU(); }
    const uint8_t* dataV() const override { return buffer_->DataV(); }
    int strideY() const override { return buffer_->StrideY(); }
    int strideU() const override { return buffer_->StrideU(); }
    int strideV() const override { return buffer_->StrideV(); }
    // Through libyuv's vectorised converter: a meeting of many cameras converts every picture
    // it shows on the interface's thread.
    QImage toImage() const override;

private:
    rtc::scoped_refptr<webrtc::I420BufferInterface> buffer_;
};

}  // namespace engine::media
