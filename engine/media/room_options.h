#pragma once

#include "engine/media/capture_options.h"
#include "engine/media/publish_options.h"

#include <chrono>

namespace engine::media {

// Defaults of a room: what setCameraEnabled and friends capture and publish with.
struct RoomOptions {
    CameraCaptureOptions defaultCameraCaptureOptions;
    ScreenShareCaptureOptions defaultScreenShareCaptureOptions;
    AudioCaptureOptions defaultAudioCaptureOptions;
    AudioPublishOptions defaultAudioPublishOptions;
    VideoPublishOptions defaultVideoPublishOptions;
    // Remote video that no view shows is paused, and the layer follows the views' size.
    bool adaptiveStream = true;
    // Layers that no subscriber wants are not encoded.
    bool dynacast = false;
};

struct ConnectOptions {
    bool autoSubscribe = true;
    // 0: no limit of the room's own; callers usually bound connect() themselves.
    std::chrono::milliseconds timeout{0};
};

}  // namespace engine::media
