/*
 * Stands for another member's track as one subscribing room sees it, and hands subscription and
 * quality changes to the hub.
 */
#pragma once

#include "engine/media/remote_track_publication.h"

#include <QPointer>

namespace engine::media {

class FakeMediaRoom;

class FakeRemoteTrackPublication final : public RemoteTrackPublication {
public:
    FakeRemoteTrackPublication(FakeMediaRoom* room, QString publisherIdentity, Info info)
        : RemoteTrackPublication(std::move(info)), room_(room), publisher_(std::move(publisherIdentity)) {}

    void setSubscribed(bool subscribed) override;
    void setVideoQuality(VideoQuality quality) override;

    QString publisherIdentity() const { return publisher_; }

private:
    // The subscriber's room, not the publisher's; it turns null when that room is destroyed.
    QPointer<FakeMediaRoom> room_;
    QString publisher_;
};

}  // namespace engine::media
