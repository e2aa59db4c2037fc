#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "features/meeting/models/participant_model.h"

namespace engine::media {
class MediaRoom;
class VideoTrack;
}  // namespace engine::media

namespace app {

struct MeetingRoomState;

// What the screen-share view shows, decided anew from the room on every rebuild.
struct ScreenShareFinding {
    bool localSharing = false;                        // this client publishes a screen
    std::shared_ptr<engine::media::VideoTrack> track;  // the remote share shown, or none
    std::optional<QString> sharerLabel;                // who shares, when known
};

namespace screen_share_rules {

// At most this many participants go in the view's strip.
inline constexpr int kStripParticipants = 9;

// The own share first (its label is |meLabel|, no track); else the first remote participant, in
// the room's order, with a subscribed screen-share video track. The sharer's name comes from
// |participants| by the user id of the identity ("u-42"), else from the media room.
ScreenShareFinding findScreenShare(const engine::media::MediaRoom* room,
                                   const QList<ParticipantModel>& participants,
                                   const QString& meLabel);
ScreenShareFinding findScreenShare(const MeetingRoomState& state);

// The strip's participants: the first kStripParticipants of |ordered|; when none of them is the
// local user and the rest of |ordered| holds them, the last place goes to the local user.
QList<ParticipantModel> stripParticipants(const QList<ParticipantModel>& ordered, qint64 myUserId);

// The strip is shown only when the meeting has more than one participant.
bool stripShown(const MeetingRoomState& state);

}  // namespace screen_share_rules

}  // namespace app
