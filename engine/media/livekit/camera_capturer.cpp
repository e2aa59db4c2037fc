/*
 * Opens a camera through WebRTC's capture module and passes its frames to a CaptureVideoSource.
 * start() picks the device, registers this object for frames and begins capture; stop() undoes
 * that. A non-null module_ means capture is running, and a failed start() leaves it null, so it
 * can be tried again.
 */
#include "engine/media/livekit/camera_capturer.h"

#include "engine/media/livekit/capture_video_source.h"

#include <modules/video_capture/video_capture_factory.h>

#include <memory>

namespace engine::media {

CameraCapturer::CameraCapturer(rtc::scoped_refptr<CaptureVideoSource> source, QString deviceId, int width, int height,
                               int fps)
    : source_(std::move(source)), deviceId_(std::move(deviceId)), width_(width), height_(height), fps_(fps) {}

// The module was given a pointer to this object, so it must be stopped first.
CameraCapturer::~CameraCapturer() { stop(); }

bool CameraCapturer::start(QString* error) {
    if (module_) return true;
    QByteArray id = deviceId_.toUtf8();
    // No id means the first camera listed.
    if (id.isEmpty()) {
        std::unique_ptr<webrtc::VideoCaptureModule::DeviceInfo> info(webrtc::VideoCaptureFactory::CreateDeviceInfo());
        char name[256] = {};
        char unique[256] = {};
        if (!info || info->NumberOfDevices() == 0 || info->GetDeviceName(0, name, sizeof name, unique, sizeof unique) != 0) {
            if (error) *error = QStringLiteral("no camera");
            return false;
        }
        id = unique;
    }
    module_ = webrtc::VideoCaptureFactory::Create(id.constData());
    if (!module_) {
        if (error) *error = QStringLiteral("camera not found: ") + QString::fromUtf8(id);
        return false;
    }
    // Registered before capture starts, so that the first frame already has a receiver.
    module_->RegisterCaptureDataCallback(this);
    webrtc::VideoCaptureCapability wanted;
    wanted.width = width_;
    wanted.height = height_;
    wanted.maxFPS = fps_;
    wanted.videoType = webrtc::VideoType::kI420;
    webrtc::VideoCaptureCapability best = wanted;
    if (std::unique_ptr<webrtc::VideoCaptureModule::DeviceInfo> info(webrtc::VideoCaptureFactory::CreateDeviceInfo());
        info && info->GetBestMatchedCapability(id.constData(), wanted, best) < 0) {
        // Without a match the module gets the requested format, and StartCapture() decides.
        best = wanted;
    }
    if (module_->StartCapture(best) != 0) {
        // Withdraws the callback before the module is released.
        module_->DeRegisterCaptureDataCallback();
        module_ = nullptr;
        if (error) *error = QStringLiteral("camera cannot be opened: ") + QString::fromUtf8(id);
        return false;
    }
    return true;
}

void CameraCapturer::stop() {
    // Makes repeated calls harmless, including the destructor's after an explicit stop().
    if (!module_) return;
    module_->StopCapture();
    module_->DeRegisterCaptureDataCallback();
    module_ = nullptr;
}

void CameraCapturer::OnFrame(const webrtc::VideoFrame& frame) { source_->deliver(frame); }

}  // namespace engine::media
