/*
 * Every encoder made by the base factory is wrapped in a decorator that alters one thing, the core
 * count passed to InitEncode, and hands the other calls it overrides straight to the wrapped
 * encoder.
 */
#include "engine/media/livekit/core_aware_encoder_factory.h"

#include "engine/media/livekit/media_threads.h"

#include <algorithm>

namespace engine::media {

namespace {

class CoreAwareEncoder : public webrtc::VideoEncoder {
public:
    explicit CoreAwareEncoder(std::unique_ptr<webrtc::VideoEncoder> base) : base_(std::move(base)) {}

    void SetFecControllerOverride(webrtc::FecControllerOverride* o) override { base_->SetFecControllerOverride(o); }
    int InitEncode(const webrtc::VideoCodec* codec, const Settings& settings) override {
        // The caller's settings are const, so the core count is changed in a copy.
        Settings sized = settings;
        // The count can only be lowered, and never below 1: with 4 usable cores a setting of 16
        // becomes 4, while a setting of 2 stays 2 on 8 usable cores. The inner max keeps the upper
        // bound at 1 or more, as std::clamp requires.
        sized.number_of_cores = std::clamp(usableCores(), 1, std::max(1, settings.number_of_cores));
        return base_->InitEncode(codec, sized);
    }
    int32_t RegisterEncodeCompleteCallback(webrtc::EncodedImageCallback* callback) override {
        return base_->RegisterEncodeCompleteCallback(callback);
    }
    int32_t Release() override { return base_->Release(); }
    int32_t Encode(const webrtc::VideoFrame& frame, const std::vector<webrtc::VideoFrameType>* types) override {
        return base_->Encode(frame, types);
    }
    void SetRates(const RateControlParameters& parameters) override { base_->SetRates(parameters); }
    void OnPacketLossRateUpdate(float rate) override { base_->OnPacketLossRateUpdate(rate); }
    void OnRttUpdate(int64_t rttMs) override { base_->OnRttUpdate(rttMs); }
    void OnLossNotification(const LossNotification& n) override { base_->OnLossNotification(n); }
    EncoderInfo GetEncoderInfo() const override { return base_->GetEncoderInfo(); }

private:
    std::unique_ptr<webrtc::VideoEncoder> base_;
};

}  // namespace

CoreAwareEncoderFactory::CoreAwareEncoderFactory(std::unique_ptr<webrtc::VideoEncoderFactory> base)
    : base_(std::move(base)) {}

std::unique_ptr<webrtc::VideoEncoder> CoreAwareEncoderFactory::CreateVideoEncoder(const webrtc::SdpVideoFormat& format) {
    auto encoder = base_->CreateVideoEncoder(format);
    // A format the base cannot encode stays null; wrapping it would yield an encoder whose every
    // call dereferences null.
    if (!encoder) return nullptr;
    return std::make_unique<CoreAwareEncoder>(std::move(encoder));
}

}  // namespace engine::media
