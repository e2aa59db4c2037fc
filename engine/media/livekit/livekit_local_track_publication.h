#pragma once

#include "engine/media/local_track_publication.h"

#include "livekit.pb.h"

#include <api/rtp_sender_interface.h>
#include <api/rtp_transceiver_interface.h>

#include <QList>
#include <QPointer>

namespace engine::media {

class LiveKitRoom;

class LiveKitLocalTrackPublication final : public LocalTrackPublication {
public:
    LiveKitLocalTrackPublication(LiveKitRoom* room, Info info, rtc::scoped_refptr<webrtc::RtpSenderInterface> sender)
        : LocalTrackPublication(std::move(info)), room_(room), sender_(std::move(sender)) {}

    QCoro::Task<void> mute() override;
    QCoro::Task<void> unmute() override;

    // What the track was first published with: a new session of the room publishes it again so.
    struct Recipe {
        livekit::AddTrackRequest request;
        webrtc::RtpTransceiverInit init;
        std::string codec;  // the video codec preferred, empty for audio
    };

    rtc::scoped_refptr<webrtc::RtpSenderInterface> sender() const { return sender_; }
    void setSender(rtc::scoped_refptr<webrtc::RtpSenderInterface> sender) { sender_ = std::move(sender); }
    const Recipe& recipe() const { return recipe_; }
    void setRecipe(Recipe recipe) { recipe_ = std::move(recipe); }
    // Encodes only the simulcast layers of the qualities someone receives (rids q, h, f for low,
    // medium and high); a track sent as one encoding is encoded while any quality is received.
    void setReceivedQualities(const QList<VideoQuality>& received);

private:
    void applyMute(bool muted);

    QPointer<LiveKitRoom> room_;
    rtc::scoped_refptr<webrtc::RtpSenderInterface> sender_;
    Recipe recipe_;
};

}  // namespace engine::media
