/*
 * Finds the screen share to show and picks the participants for the strip, from the room data
 * passed in and without keeping anything between calls. The overload taking a MeetingRoomState
 * hands its room, participants and translated own label to the full search, which ScreenShareView
 * runs on each setState(). stripShown() and stripParticipants() then settle whether there is a
 * strip and who gets a place in it.
 */
#include "features/meeting/widgets/video/screen_share_rules.h"

#include "core/i18n/i18n.h"
#include "engine/media/local_participant.h"
#include "engine/media/local_track_publication.h"
#include "engine/media/media_room.h"
#include "engine/media/remote_participant.h"
#include "engine/media/video_track.h"
#include "features/meeting/providers/meeting_room_state.h"
#include "features/meeting/services/meeting_media_options.h"

namespace app::screen_share_rules {

using engine::media::TrackSource;

namespace {

// A screen share that is live here: not muted and with its video track.
template <typename Publication>
std::shared_ptr<engine::media::VideoTrack> liveShare(const Publication& publication) {
    if (publication.source() != TrackSource::ScreenShare || publication.isMuted()) return nullptr;
    // The track itself may be null, so callers test the result, not just the publication.
    return publication.videoTrack();
}

}  // namespace

ScreenShareFinding findScreenShare(const engine::media::MediaRoom* room,
                                   const QList<ParticipantModel>& participants,
                                   const QString& meLabel) {
    ScreenShareFinding found;
    if (!room) return found;
    if (const auto local = room->localParticipant()) {
        for (const auto& publication : local->localTrackPublications()) {
            if (publication && liveShare(*publication)) {
                // No track is set for an own share, and returning here means that a remote share
                // running at the same time is not looked for.
                found.localSharing = true;
                found.sharerLabel = meLabel;
                return found;
            }
        }
    }
    for (const auto& participant : room->remoteParticipants()) {
        for (const auto& publication : participant->remoteVideoTrackPublications()) {
            auto track = publication ? liveShare(*publication) : nullptr;
            if (!track) continue;
            found.track = std::move(track);
            const std::optional<qint64> id =
                meeting_media::parseUserIdFromIdentity(participant->identity());
            if (id) {
                for (const ParticipantModel& member : participants) {
                    if (member.userId == *id) {
                        found.sharerLabel = member.name;
                        break;
                    }
                }
            }
            // Covers both an identity without a user id and an id that is not among the
            // participants.
            if (!found.sharerLabel) found.sharerLabel = participant->name();
            return found;
        }
    }
    return found;
}

ScreenShareFinding findScreenShare(const MeetingRoomState& state) {
    return findScreenShare(state.room.get(), state.participants, tr(QStringLiteral("meeting.me")));
}

QList<ParticipantModel> stripParticipants(const QList<ParticipantModel>& ordered,
                                          qint64 myUserId) {
    QList<ParticipantModel> shown = ordered.mid(0, kStripParticipants);
    const auto isMe = [myUserId](const ParticipantModel& p) { return p.userId == myUserId; };
    // With 12 ordered and the local user at index 10, indexes 0 to 7 stay and index 8 gives way to
    // them. The size test means that shown has nine entries, so last() has something to replace.
    if (ordered.size() > kStripParticipants && std::none_of(shown.begin(), shown.end(), isMe)) {
        const auto me = std::find_if(ordered.begin(), ordered.end(), isMe);
        if (me != ordered.end()) shown.last() = *me;
    }
    return shown;
}

bool stripShown(const MeetingRoomState& state) { return state.participants.size() > 1; }

}  // namespace app::screen_share_rules
