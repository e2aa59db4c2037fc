/*
 * The sending side of a fake room, which keeps no state of its own beyond a pointer to that room.
 * The public calls check the connection and pass the work to the room's hub, while the protected
 * overrides give the base class the hub, the room's options and the connection check.
 */
#pragma once

#include "engine/media/local_participant.h"

#include <QPointer>

namespace engine::media {

class FakeMediaRoom;

class FakeLocalParticipant final : public LocalParticipant {
public:
    explicit FakeLocalParticipant(FakeMediaRoom* room) : room_(room) {}

    QCoro::Task<std::shared_ptr<LocalTrackPublication>> publishVideoTrack(
        std::shared_ptr<LocalVideoTrack> track, VideoPublishOptions options) override;
    QCoro::Task<std::shared_ptr<LocalTrackPublication>> publishAudioTrack(
        std::shared_ptr<LocalAudioTrack> track, AudioPublishOptions options) override;
    QCoro::Task<void> unpublishTrack(QString sid, bool stopTrack) override;
    QCoro::Task<void> publishData(QByteArray payload, bool reliable, QString topic,
                                  QStringList destinationIdentities) override;

protected:
    MediaEngine* mediaEngine() const override;
    RoomOptions roomOptions() const override;
    void ensureConnected() const override;

private:
    FakeMediaRoom* connectedRoom() const;  // throws MediaError when not connected
    // The publication a new track gets; throws MediaError for no track or one published already.
    TrackPublication::Info publishable(const MediaTrack* track, const QString& name, TrackKind kind) const;

    // Not an owner: it turns null when the room is destroyed, which the methods test before use.
    QPointer<FakeMediaRoom> room_;
};

}  // namespace engine::media
