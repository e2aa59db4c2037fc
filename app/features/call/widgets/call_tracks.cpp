/*
 * Picks the video track to show for the other side or for this one, leaving screen shares out.
 * Both lookups give null when the room, the participant or a usable track is missing.
 */
#include "features/call/widgets/call_tracks.h"

#include "engine/media/local_participant.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "engine/media/remote_track_publication.h"
#include "engine/media/video_track.h"

namespace app {

namespace {

// A template, so that one search serves both the remote and the local publication lists.
template <class Publications>
std::shared_ptr<engine::media::VideoTrack> firstPicture(const Publications& publications) {
    for (const auto& publication : publications) {
        if (!publication || publication->source() == engine::media::TrackSource::ScreenShare)
            continue;
        // A publication without a track does not end the search; a later one may have it.
        if (auto track = publication->videoTrack()) return track;
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<engine::media::VideoTrack> peerVideoTrack(const engine::media::MediaRoom* room,
                                                          qint64 peerUserId) {
    if (!room) return nullptr;
    // Participants are looked up by a prefixed id: user 42 is "u-42".
    const auto peer = room->remoteParticipant(QStringLiteral("u-%1").arg(peerUserId));
    return peer ? firstPicture(peer->remoteVideoTrackPublications()) : nullptr;
}

std::shared_ptr<engine::media::VideoTrack> localVideoTrack(const engine::media::MediaRoom* room) {
    if (!room) return nullptr;
    const auto local = room->localParticipant();
    return local ? firstPicture(local->localVideoTrackPublications()) : nullptr;
}

}  // namespace app
