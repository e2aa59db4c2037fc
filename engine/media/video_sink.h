#pragma once

#include "engine/media/video_frame.h"

namespace engine::media {

// Receives the frames of a video track, always on the UI thread.
class VideoSink {
public:
    virtual ~VideoSink() = default;
    virtual void onFrame(const VideoFrame& frame) = 0;
    // The size the sink shows the video at, so that a remote track can ask for a fitting layer;
    // an empty size means "not shown".
    virtual QSize displaySize() const { return {}; }
};

}  // namespace engine::media
