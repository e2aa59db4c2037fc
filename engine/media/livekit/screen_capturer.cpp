/*
 * Captures a screen or a window on a thread of its own and passes the frames to a
 * CaptureVideoSource. start() makes the capturer and selects the source, then run() asks for
 * frames at the chosen rate. Results come back through OnCaptureResult(), which converts them to
 * I420, shrinks them if needed and delivers them. The ids that sources() hands out, such as
 * "screen:0", are what start() takes apart.
 */
#include "engine/media/livekit/screen_capturer.h"

#include "engine/media/livekit/capture_video_source.h"

#include <api/video/i420_buffer.h>
#include <modules/desktop_capture/desktop_capture_options.h>
#include <modules/desktop_capture/desktop_frame.h>
#include <rtc_base/time_utils.h>
#include <third_party/libyuv/include/libyuv/convert.h>

#include <chrono>

namespace engine::media {

namespace {

const QString kScreenPrefix = QStringLiteral("screen:");
const QString kWindowPrefix = QStringLiteral("window:");

std::unique_ptr<webrtc::DesktopCapturer> makeCapturer(DesktopSourceKind kind) {
    // DISPLAY names the X server; without it no capturer is made, so sources() lists nothing and
    // start() fails.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return nullptr;
    auto options = webrtc::DesktopCaptureOptions::CreateDefault();
    // Frames are converted whole, so working out which parts changed would be wasted effort.
    options.set_detect_updated_region(false);
    return kind == DesktopSourceKind::Screen ? webrtc::DesktopCapturer::CreateScreenCapturer(options)
                                             : webrtc::DesktopCapturer::CreateWindowCapturer(options);
}

}  // namespace

ScreenCapturer::ScreenCapturer(rtc::scoped_refptr<CaptureVideoSource> source, QString sourceId, int maxWidth,
                               int maxHeight, int fps)
    : source_(std::move(source)), sourceId_(std::move(sourceId)), maxWidth_(maxWidth), maxHeight_(maxHeight),
      fps_(std::max(1, fps)) {}

ScreenCapturer::~ScreenCapturer() { stop(); }

QList<DesktopSource> ScreenCapturer::sources(const QList<DesktopSourceKind>& kinds) {
    QList<DesktopSource> out;
    for (DesktopSourceKind kind : {DesktopSourceKind::Screen, DesktopSourceKind::Window}) {
        // An empty list of kinds asks for both.
        if (!kinds.isEmpty() && !kinds.contains(kind)) continue;
        auto capturer = makeCapturer(kind);
        webrtc::DesktopCapturer::SourceList list;
        if (!capturer || !capturer->GetSourceList(&list)) continue;
        int index = 0;
        for (const auto& s : list) {
            const QString prefix = kind == DesktopSourceKind::Screen ? kScreenPrefix : kWindowPrefix;
            QString name = QString::fromStdString(s.title);
            if (name.isEmpty()) name = kind == DesktopSourceKind::Screen ? QStringLiteral("Screen %1").arg(++index) : QStringLiteral("Window");
            out.append({prefix + QString::number(s.id), name, kind});
        }
    }
    return out;
}

bool ScreenCapturer::start(QString* error) {
    if (running_) return true;
    const bool window = sourceId_.startsWith(kWindowPrefix);
    capturer_ = makeCapturer(window ? DesktopSourceKind::Window : DesktopSourceKind::Screen);
    if (!capturer_) {
        if (error) *error = QStringLiteral("no display to capture");
        return false;
    }
    // An empty id selects nothing and leaves the choice to the screen capturer.
    if (!sourceId_.isEmpty()) {
        bool ok = false;
        // "window:123" gives 123. Without a colon indexOf() is -1, so the whole text is taken, and
        // "5" is read as screen 5.
        const auto id = sourceId_.mid(sourceId_.indexOf(QLatin1Char(':')) + 1).toLongLong(&ok);
        if (!ok || !capturer_->SelectSource(id)) {
            capturer_.reset();
            if (error) *error = QStringLiteral("desktop source not found: ") + sourceId_;
            return false;
        }
    }
    running_ = true;
    // The capturer is used on one thread only, the one that starts it.
    thread_ = std::thread([this] { run(); });
    return true;
}

// The cleared flag ends run() after the frame in hand, and the join waits for that; a second call
// finds nothing to join. The capture thread must not call this, as it cannot join itself.
void ScreenCapturer::stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
}

void ScreenCapturer::run() {
    capturer_->Start(this);
    // The constructor keeps fps_ at 1 or more, so this cannot divide by zero; 30 gives 33333
    // microseconds.
    const auto interval = std::chrono::microseconds(1'000'000 / fps_);
    auto next = std::chrono::steady_clock::now();
    while (running_) {
        capturer_->CaptureFrame();
        // The schedule moves by fixed steps, so time spent on a capture shortens the sleep instead
        // of lowering the rate.
        next += interval;
        std::this_thread::sleep_until(next);
    }
    capturer_.reset();
}

void ScreenCapturer::OnCaptureResult(webrtc::DesktopCapturer::Result result, std::unique_ptr<webrtc::DesktopFrame> frame) {
    // A failed capture loses only this frame; run() asks again at its next turn.
    if (result != webrtc::DesktopCapturer::Result::SUCCESS || !frame) return;
    // I420 stores colour at half the width and height, so odd sizes lose a column or row: 1367
    // becomes 1366.
    const int width = frame->size().width() & ~1;
    const int height = frame->size().height() & ~1;
    if (width <= 0 || height <= 0) return;
    auto buffer = webrtc::I420Buffer::Create(width, height);
    libyuv::ARGBToI420(frame->data(), frame->stride(), buffer->MutableDataY(), buffer->StrideY(), buffer->MutableDataU(),
                       buffer->StrideU(), buffer->MutableDataV(), buffer->StrideV(), width, height);
    webrtc::VideoFrame out = webrtc::VideoFrame::Builder().set_video_frame_buffer(buffer).set_timestamp_us(rtc::TimeMicros()).build();
    // Larger screens are scaled down to the capture size, keeping the aspect.
    if (width > maxWidth_ || height > maxHeight_) {
        // The smaller ratio satisfies both limits: 3840x2160 with limits of 1920x1200 gives
        // min(0.5, 0.556) = 0.5, so 1920x1080.
        const double scale = std::min(double(maxWidth_) / width, double(maxHeight_) / height);
        auto scaled = webrtc::I420Buffer::Create(int(width * scale) & ~1, int(height * scale) & ~1);
        scaled->ScaleFrom(*buffer);
        out = webrtc::VideoFrame::Builder().set_video_frame_buffer(scaled).set_timestamp_us(rtc::TimeMicros()).build();
    }
    source_->deliver(out);
}

}  // namespace engine::media
