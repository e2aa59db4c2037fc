#pragma once

#include <QString>

namespace engine::media {

// Size and rate asked of a capturer; the source may deliver less.
struct VideoCaptureFormat {
    int width = 1280;
    int height = 720;
    int frameRate = 30;
};

inline constexpr int kDefaultCameraMaxBitrate = 1'700'000;
inline constexpr int kDefaultScreenShareMaxBitrate = 2'500'000;

struct CameraCaptureOptions {
    QString deviceId;  // empty: the first camera
    VideoCaptureFormat format{1280, 720, 30};
    int maxBitrate = kDefaultCameraMaxBitrate;  // used when the track is published without an encoding
};

struct ScreenShareCaptureOptions {
    QString sourceId;  // a DesktopSource id; empty: the primary screen
    VideoCaptureFormat format{1920, 1080, 15};
    int maxBitrate = kDefaultScreenShareMaxBitrate;
};

struct AudioCaptureOptions {
    QString deviceId;  // empty: the system's default input
    bool echoCancellation = true;
    bool noiseSuppression = true;
    bool autoGainControl = true;
    bool highPassFilter = false;
    bool typingNoiseDetection = true;
};

}  // namespace engine::media
