#pragma once

#include "engine/media/desktop_source.h"
#include "engine/media/livekit/video_capturer.h"

#include <modules/desktop_capture/desktop_capturer.h>

#include <QList>
#include <atomic>
#include <memory>
#include <thread>

namespace engine::media {

// A screen or a window through libwebrtc's X11 desktop capture, taken at a fixed rate on a thread
// of its own. Source ids are "screen:<n>" and "window:<n>".
class ScreenCapturer final : public VideoCapturer, public webrtc::DesktopCapturer::Callback {
public:
    ScreenCapturer(rtc::scoped_refptr<CaptureVideoSource> source, QString sourceId, int maxWidth, int maxHeight, int fps);
    ~ScreenCapturer() override;

    bool start(QString* error) override;
    void stop() override;

    // What can be captured now; empty without a display.
    static QList<DesktopSource> sources(const QList<DesktopSourceKind>& kinds);

private:
    void OnCaptureResult(webrtc::DesktopCapturer::Result result, std::unique_ptr<webrtc::DesktopFrame> frame) override;
    void run();

    rtc::scoped_refptr<CaptureVideoSource> source_;
    QString sourceId_;
    int maxWidth_;
    int maxHeight_;
    int fps_;
    std::unique_ptr<webrtc::DesktopCapturer> capturer_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace engine::media
