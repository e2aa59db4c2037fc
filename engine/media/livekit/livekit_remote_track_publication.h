#pragma once

#include "engine/media/remote_track_publication.h"

#include <api/rtp_receiver_interface.h>

#include <QPointer>

namespace engine::media {

class LiveKitRoom;

class LiveKitRemoteTrackPublication final : public RemoteTrackPublication {
public:
    LiveKitRemoteTrackPublication(LiveKitRoom* room, QString participantSid, Info info)
        : RemoteTrackPublication(std::move(info)), room_(room), participantSid_(std::move(participantSid)) {}

    void setSubscribed(bool subscribed) override;
    void setVideoQuality(VideoQuality quality) override;

    QString participantSid() const { return participantSid_; }
    // The server no longer has the track (unpublished, or its participant left): it is never
    // asked for again, whoever still holds the publication.
    void markUnpublished() { unpublished_ = true; }
    // Whether setVideoQuality chose the layer; otherwise adaptive stream picks it by view size.
    bool hasExplicitQuality() const { return explicitQuality_; }

    rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver() const { return receiver_; }
    void setReceiver(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver) { receiver_ = std::move(receiver); }

private:
    QPointer<LiveKitRoom> room_;
    QString participantSid_;
    bool explicitQuality_ = false;
    bool unpublished_ = false;
    rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver_;
};

}  // namespace engine::media
