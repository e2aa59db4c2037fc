#pragma once

#include <QString>

namespace engine::media {

class CaptureVideoSource;

// Something that feeds a CaptureVideoSource: a camera, a screen or window, or a test pattern.
class VideoCapturer {
public:
    virtual ~VideoCapturer() = default;
    // Begins delivering frames; false with the reason when the device cannot be opened.
    virtual bool start(QString* error) = 0;
    virtual void stop() = 0;
};

}  // namespace engine::media
