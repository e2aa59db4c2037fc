#pragma once

#include <api/video_codecs/video_encoder_factory.h>

#include <memory>

namespace engine::media {

// libwebrtc's encoders, told how many cores this process may use rather than how many the
// machine has: libvpx starts one thread per core it is told of, and more threads than cores
// spin against each other instead of encoding.
class CoreAwareEncoderFactory : public webrtc::VideoEncoderFactory {
public:
    explicit CoreAwareEncoderFactory(std::unique_ptr<webrtc::VideoEncoderFactory> base);

    std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override { return base_->GetSupportedFormats(); }
    CodecSupport QueryCodecSupport(const webrtc::SdpVideoFormat& format,
                                   absl::optional<std::string> scalabilityMode) const override {
        return base_->QueryCodecSupport(format, std::move(scalabilityMode));
    }
    std::unique_ptr<webrtc::VideoEncoder> CreateVideoEncoder(const webrtc::SdpVideoFormat& format) override;

private:
    std::unique_ptr<webrtc::VideoEncoderFactory> base_;
};

}  // namespace engine::media
