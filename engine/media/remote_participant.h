/*
 * Adds typed access to a participant's publications: the getters hand out the base class's entries
 * as RemoteTrackPublication with shared ownership, so callers can subscribe or pick a quality
 * without a cast.
 */
#pragma once

#include "engine/media/participant.h"
#include "engine/media/remote_track_publication.h"

namespace engine::media {

class RemoteParticipant : public Participant {
public:
    RemoteParticipant() : Participant(false) {}

    QList<std::shared_ptr<RemoteTrackPublication>> remoteTrackPublications() const;
    QList<std::shared_ptr<RemoteTrackPublication>> remoteVideoTrackPublications() const;
    QList<std::shared_ptr<RemoteTrackPublication>> remoteAudioTrackPublications() const;
    std::shared_ptr<RemoteTrackPublication> remotePublication(const QString& sid) const;
};

}  // namespace engine::media
