/*
 * Joins a capturer to a libwebrtc video track: the capturer is handed a CaptureVideoSource, and
 * the track built on that source is what gets sent or previewed. Stopping and restarting act on
 * the capturer, while enabling acts on the track, so the two are independent. A frame relay for
 * local previews exists only while the track has sinks.
 */
#include "engine/media/livekit/livekit_local_video_track.h"

#include "engine/media/livekit/camera_capturer.h"
#include "engine/media/livekit/capture_video_source.h"
#include "engine/media/livekit/frame_relay.h"
#include "engine/media/livekit/screen_capturer.h"
#include "engine/media/livekit/synthetic_video_capturer.h"
#include "engine/media/livekit/webrtc_context.h"
#include "engine/media/media_error.h"

#include <api/make_ref_counted.h>

namespace engine::media {

namespace {
const QString kSyntheticPrefix = QStringLiteral("synthetic:");
}

std::shared_ptr<LiveKitLocalVideoTrack> LiveKitLocalVideoTrack::create(std::shared_ptr<WebRtcContext> context,
                                                                       TrackSource source, QString deviceId,
                                                                       VideoCaptureFormat format) {
    auto track = std::make_shared<LiveKitLocalVideoTrack>(std::move(context), source, std::move(deviceId), format);
    QString error;
    // A failed start leaves no track behind: the throw drops the only reference to it.
    if (!track->capturer_->start(&error)) throw MediaError(error);
    return track;
}

LiveKitLocalVideoTrack::LiveKitLocalVideoTrack(std::shared_ptr<WebRtcContext> context, TrackSource source,
                                               QString deviceId, VideoCaptureFormat format)
    : LocalVideoTrack(source, std::move(deviceId), format), context_(std::move(context)) {
    const bool screen = source == TrackSource::ScreenShare;
    source_ = rtc::make_ref_counted<CaptureVideoSource>(screen);
    rtcTrack_ = context_->factory()->CreateVideoTrack(id().toStdString(), source_.get());
    rtcTrack_->set_content_hint(screen ? webrtc::VideoTrackInterface::ContentHint::kDetailed
                                       : webrtc::VideoTrackInterface::ContentHint::kNone);
    // Comes last because makeCapturer passes source_ on to the capturer.
    capturer_ = makeCapturer();
}

LiveKitLocalVideoTrack::~LiveKitLocalVideoTrack() {
    // The relay was built with a plain pointer to this object, so it goes before anything else is
    // torn down.
    preview_.reset();
    if (capturer_) capturer_->stop();
}

std::unique_ptr<VideoCapturer> LiveKitLocalVideoTrack::makeCapturer() const {
    const VideoCaptureFormat f = captureFormat();
    // Tested before the source kind, so "synthetic:screen" with TrackSource::ScreenShare gets the
    // synthetic capturer and not the screen one.
    if (deviceId().startsWith(kSyntheticPrefix))
        return std::make_unique<SyntheticVideoCapturer>(source_, f.width, f.height, f.frameRate);
    if (source() == TrackSource::ScreenShare)
        return std::make_unique<ScreenCapturer>(source_, deviceId(), f.width, f.height, f.frameRate);
    return std::make_unique<CameraCapturer>(source_, deviceId(), f.width, f.height, f.frameRate);
}

QCoro::Task<void> LiveKitLocalVideoTrack::stop() {
    capturer_->stop();
    setStopped(true);
    co_return;
}

// Starts the same capturer again, so rtcTrack_ stays the same object and whoever holds it can keep
// it. If the start fails, the exception leaves before setStopped(false) and the track still counts
// as stopped.
QCoro::Task<void> LiveKitLocalVideoTrack::restart() {
    QString error;
    if (!capturer_->start(&error)) throw MediaError(error);
    setStopped(false);
    co_return;
}

void LiveKitLocalVideoTrack::setEnabled(bool enabled) { rtcTrack_->set_enabled(enabled); }

// A second sink finds preview_ set and shares the one relay; when the count falls to 0 the relay
// is dropped.
void LiveKitLocalVideoTrack::sinksChanged() {
    // The preview costs a conversion per frame: only while something shows it.
    if (sinkCount() > 0 && !preview_) preview_ = std::make_unique<FrameRelay>(this, rtcTrack_);
    else if (sinkCount() == 0) preview_.reset();
}

}  // namespace engine::media
