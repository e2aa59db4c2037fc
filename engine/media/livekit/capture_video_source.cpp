#include "engine/media/livekit/capture_video_source.h"

#include "engine/media/livekit/media_threads.h"

#include <api/video/i420_buffer.h>

namespace engine::media {

void CaptureVideoSource::deliver(const webrtc::VideoFrame& frame) {
    // A capture thread may be one that libwebrtc starts on its own, outside every task queue of
    // ours: the camera module's runs at high priority, real-time where that is allowed, and
    // decodes, crops, scales and converts every picture there. It is made ordinary at its first picture.
    useOrdinaryScheduling();
    int width = 0, height = 0, cropWidth = 0, cropHeight = 0, cropX = 0, cropY = 0;
    if (!AdaptFrame(frame.width(), frame.height(), frame.timestamp_us(), &width, &height, &cropWidth, &cropHeight,
                    &cropX, &cropY)) {
        return;
    }
    if (width == frame.width() && height == frame.height()) {
        OnFrame(frame);
        return;
    }
    rtc::scoped_refptr<webrtc::I420BufferInterface> source = frame.video_frame_buffer()->ToI420();
    auto scaled = webrtc::I420Buffer::Create(width, height);
    scaled->CropAndScaleFrom(*source, cropX, cropY, cropWidth, cropHeight);
    OnFrame(webrtc::VideoFrame::Builder()
                .set_video_frame_buffer(scaled)
                .set_timestamp_us(frame.timestamp_us())
                .set_rotation(frame.rotation())
                .build());
}

}  // namespace engine::media
