#pragma once

#include "engine/media/livekit/livekit_local_track_publication.h"
#include "engine/media/local_participant.h"

#include <QPointer>

namespace engine::media {

class LiveKitRoom;
class MediaTrack;

class LiveKitLocalParticipant final : public LocalParticipant {
public:
    explicit LiveKitLocalParticipant(LiveKitRoom* room) : room_(room) {}

    QCoro::Task<std::shared_ptr<LocalTrackPublication>> publishVideoTrack(std::shared_ptr<LocalVideoTrack> track,
                                                                          VideoPublishOptions options) override;
    QCoro::Task<std::shared_ptr<LocalTrackPublication>> publishAudioTrack(std::shared_ptr<LocalAudioTrack> track,
                                                                          AudioPublishOptions options) override;
    QCoro::Task<void> unpublishTrack(QString sid, bool stopTrack) override;
    QCoro::Task<void> publishData(QByteArray payload, bool reliable, QString topic,
                                  QStringList destinationIdentities) override;
    // On a new session of the room: every publication is announced and sent again, each under
    // the sid the server gives it now; then the publisher is negotiated once.
    QCoro::Task<void> republish();

protected:
    MediaEngine* mediaEngine() const override;
    RoomOptions roomOptions() const override;
    void ensureConnected() const override;

private:
    LiveKitRoom* connectedRoom() const;
    // Throws MediaError when the track is this participant's already.
    void ensureNotPublished(const MediaTrack& track) const;
    // Announces the track as the recipe says and adds its sender to the publisher connection.
    static QCoro::Task<std::pair<livekit::TrackInfo, rtc::scoped_refptr<webrtc::RtpTransceiverInterface>>> send(
        LiveKitRoom* room, LiveKitLocalTrackPublication::Recipe recipe, std::shared_ptr<MediaTrack> track);
    // Adds the publication, negotiates it and tells the room's listeners.
    static QCoro::Task<std::shared_ptr<LocalTrackPublication>> finishPublication(
        LiveKitRoom* room, std::shared_ptr<LiveKitLocalTrackPublication> publication, std::shared_ptr<MediaTrack> track,
        bool dtx);

    QPointer<LiveKitRoom> room_;
};

}  // namespace engine::media
