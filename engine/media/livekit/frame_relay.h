#pragma once

#include "engine/media/video_frame.h"

#include <api/media_stream_interface.h>
#include <api/video/video_sink_interface.h>

#include <QObject>
#include <memory>
#include <mutex>

namespace engine::media {

class VideoTrack;

// Takes a libwebrtc track's frames on libwebrtc's threads and hands the newest one to our track on
// the UI thread; frames that arrive while one is waiting replace it, so a busy UI drops frames
// instead of queueing them. Attached only while our track has sinks.
class FrameRelay final : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
public:
    FrameRelay(VideoTrack* target, rtc::scoped_refptr<webrtc::VideoTrackInterface> source);
    ~FrameRelay() override;

    void OnFrame(const webrtc::VideoFrame& frame) override;

private:
    VideoTrack* target_;
    rtc::scoped_refptr<webrtc::VideoTrackInterface> source_;
    std::unique_ptr<QObject> context_;  // lives on the UI thread; its queued calls die with it
    std::mutex mutex_;
    VideoFrame latest_;
    bool posted_ = false;
};

}  // namespace engine::media
