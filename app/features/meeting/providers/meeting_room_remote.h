#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "engine/state/provider.h"
#include "features/meeting/models/camera_play_item.h"
#include "features/meeting/models/join_meeting_result.h"
#include "features/meeting/services/meeting_api.h"

namespace app {

// The server requests a meeting room makes, with MeetingApi's contracts (what raises and what
// answers a neutral result). The room goes through this interface so that tests can script the
// server.
class MeetingRoomRemote {
public:
    virtual ~MeetingRoomRemote();

    virtual QCoro::Task<std::optional<JoinMeetingResult>> joinMeeting(
        qint64 meetingId, std::optional<QString> password) = 0;
    virtual QCoro::Task<ParticipantListReply> listParticipants(qint64 meetingId) = 0;
    virtual QCoro::Task<MeetingListReply> listMeetings(int pageSize, int status) = 0;
    virtual QCoro::Task<bool> leaveMeeting(qint64 meetingId) = 0;
    virtual QCoro::Task<bool> forceEndMeeting(qint64 meetingId) = 0;
    virtual QCoro::Task<std::optional<QJsonObject>> getActiveRecording(qint64 meetingId) = 0;
    virtual QCoro::Task<QJsonObject> startRecording(qint64 meetingId) = 0;
    virtual QCoro::Task<QJsonObject> stopRecording(qint64 recordingId) = 0;
    virtual QCoro::Task<QList<QJsonObject>> listSignins(qint64 meetingId) = 0;
    // Signs this member in; a refusal raises ApiException (50013: already signed in).
    virtual QCoro::Task<void> signin(qint64 meetingId) = 0;
    // The meeting's live stream address; none when the server has none.
    virtual QCoro::Task<std::optional<QString>> getHlsUrl(qint64 meetingId) = 0;
    // The camera sources attached to the meeting (CameraApi::getCameraPlayList).
    virtual QCoro::Task<QList<CameraPlayItem>> getCameraPlayList(qint64 meetingId) = 0;
};

// The run's remote: MeetingApiRoomRemote over meetingApiProvider.
extern const engine::Provider<MeetingRoomRemote> meetingRoomRemoteProvider;

}  // namespace app
