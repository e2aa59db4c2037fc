/*
 * Gives a remote participant's publications their remote type: the getters call the matching
 * base-class one and downcast what it returns, a list through asRemote, a single one in place.
 */
#include "engine/media/remote_participant.h"

namespace engine::media {

namespace {

QList<std::shared_ptr<RemoteTrackPublication>> asRemote(const QList<std::shared_ptr<TrackPublication>>& in) {
    QList<std::shared_ptr<RemoteTrackPublication>> out;
    out.reserve(in.size());
    // The cast is unchecked, so whatever is added to a remote participant must be a
    // RemoteTrackPublication; another type would be undefined behaviour. A null entry stays null.
    for (const auto& p : in) out.append(std::static_pointer_cast<RemoteTrackPublication>(p));
    return out;
}

}  // namespace

QList<std::shared_ptr<RemoteTrackPublication>> RemoteParticipant::remoteTrackPublications() const {
    return asRemote(trackPublications());
}

QList<std::shared_ptr<RemoteTrackPublication>> RemoteParticipant::remoteVideoTrackPublications() const {
    return asRemote(videoTrackPublications());
}

QList<std::shared_ptr<RemoteTrackPublication>> RemoteParticipant::remoteAudioTrackPublications() const {
    return asRemote(audioTrackPublications());
}

std::shared_ptr<RemoteTrackPublication> RemoteParticipant::remotePublication(const QString& sid) const {
    return std::static_pointer_cast<RemoteTrackPublication>(publication(sid));
}

}  // namespace engine::media
