#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "features/meeting/models/camera_play_item.h"
#include "features/meeting/models/meeting_model.h"
#include "features/meeting/models/participant_model.h"
#include "features/meeting/providers/hand_raise_event.h"
#include "features/meeting/providers/room_status.h"

namespace engine::media {
class MediaRoom;
}

namespace app {

// One meeting in progress as the room's screens see it. Replaced as a whole on every change.
struct MeetingRoomState {
    // What copyWith replaces; unset members keep their value. A clear flag wins over a value given
    // for the same field. Unlike the other states, error is kept when not given: a toast lives its
    // own time (see MeetingRoomNotifier) and an unrelated change does not remove it.
    struct Changes {
        std::optional<RoomStatus> status{};
        std::optional<MeetingModel> meeting{};
        std::optional<QList<ParticipantModel>> participants{};
        std::optional<int> myRole{};
        std::optional<bool> micEnabled{};
        std::optional<bool> camEnabled{};
        std::optional<bool> handRaised{};
        std::optional<QString> error{};
        bool clearError = false;
        std::optional<bool> signedIn{};
        std::optional<bool> showSigninPrompt{};
        std::optional<QList<QJsonObject>> signinResults{};
        std::optional<qint64> spotlightUserId{};
        std::optional<bool> spotlightOverShare{};
        std::optional<QList<qint64>> speakingUserIds{};
        std::optional<bool> mutedAll{};
        std::optional<bool> isRecording{};
        std::optional<qint64> activeRecordingId{};
        std::optional<std::shared_ptr<engine::media::MediaRoom>> room{};
        std::optional<int> roomVersion{};
        std::optional<bool> isAudioOnly{};
        std::optional<bool> isScreenSharing{};
        std::optional<bool> hasRemoteScreenShare{};
        std::optional<QString> screenShareUserId{};
        std::optional<bool> isWhiteboardOpen{};
        std::optional<bool> hasRemoteWhiteboard{};
        std::optional<QString> hlsUrl{};
        std::optional<int> downgradeRemaining{};
        std::optional<bool> hlsUnavailable{};
        std::optional<bool> remoteEnded{};
        std::optional<HandRaiseEvent> lastHandRaised{};
        std::optional<QList<CameraPlayItem>> activeCameras{};
        bool clearActiveRecording = false;
        bool clearDowngradeRemaining = false;
        bool clearHlsUrl = false;
        bool clearScreenShareUser = false;
        bool clearSpotlight = false;
        bool clearSpotlightOverShare = false;
    };

    RoomStatus status = RoomStatus::idle;
    std::optional<MeetingModel> meeting{};
    QList<ParticipantModel> participants{};  // server order, WebSocket arrivals appended
    qint64 myUserId = 0;                     // fixed for the room's life
    int myRole = meeting_role::kViewer;
    bool micEnabled = false;
    bool camEnabled = false;
    bool handRaised = false;
    // A toast while connected; the failure text when the status is error or ended.
    std::optional<QString> error{};
    bool signedIn = false;
    bool showSigninPrompt = false;
    QList<QJsonObject> signinResults{};
    // A member's user id, or minus the channel id of a monitor source.
    std::optional<qint64> spotlightUserId{};
    bool spotlightOverShare = false;
    QList<qint64> speakingUserIds{};
    bool mutedAll = false;
    bool isRecording = false;
    std::optional<qint64> activeRecordingId{};
    std::shared_ptr<engine::media::MediaRoom> room{};
    int roomVersion = 0;  // raised on every change of the media room's tracks or members
    bool isAudioOnly = false;
    bool isScreenSharing = false;
    bool hasRemoteScreenShare = false;
    std::optional<QString> screenShareUserId{};  // "u-" and the sharer's user id
    bool isWhiteboardOpen = false;
    bool hasRemoteWhiteboard = false;
    std::optional<QString> hlsUrl{};
    std::optional<int> downgradeRemaining{};  // seconds before this speaker becomes a viewer
    bool hlsUnavailable = false;
    bool remoteEnded = false;
    std::optional<HandRaiseEvent> lastHandRaised{};
    QList<CameraPlayItem> activeCameras{};

    MeetingRoomState copyWith(const Changes& changes) const;

    int participantCount() const { return int(participants.size()); }

    // The signed-in user hosts the meeting: the record's host when it names one, else by the own
    // role.
    bool isHost() const;

    // Time since the meeting's actual start, else its start: "HH:MM:SS", hours not wrapped;
    // "00:00:00" without a meeting or for a start after |now|.
    QString elapsedText(const QDateTime& now) const;
};

}  // namespace app
