#pragma once

#include <functional>

#include "features/meeting/providers/meeting_room_remote.h"

namespace app {

class CameraApi;

// MeetingRoomRemote over MeetingApi. The api is looked up for every call, since the run's one is
// rebuilt with the shared HTTP client.
class MeetingApiRoomRemote final : public MeetingRoomRemote {
public:
    // Without |cameras| the meeting has no camera sources to read.
    explicit MeetingApiRoomRemote(std::function<MeetingApi&()> api,
                                  std::function<CameraApi&()> cameras = {})
        : api_(std::move(api)), cameras_(std::move(cameras)) {}

    QCoro::Task<std::optional<JoinMeetingResult>> joinMeeting(
        qint64 meetingId, std::optional<QString> password) override;
    QCoro::Task<ParticipantListReply> listParticipants(qint64 meetingId) override;
    QCoro::Task<MeetingListReply> listMeetings(int pageSize, int status) override;
    QCoro::Task<bool> leaveMeeting(qint64 meetingId) override;
    QCoro::Task<bool> forceEndMeeting(qint64 meetingId) override;
    QCoro::Task<std::optional<QJsonObject>> getActiveRecording(qint64 meetingId) override;
    QCoro::Task<QJsonObject> startRecording(qint64 meetingId) override;
    QCoro::Task<QJsonObject> stopRecording(qint64 recordingId) override;
    QCoro::Task<QList<QJsonObject>> listSignins(qint64 meetingId) override;
    QCoro::Task<void> signin(qint64 meetingId) override;
    QCoro::Task<std::optional<QString>> getHlsUrl(qint64 meetingId) override;
    QCoro::Task<QList<CameraPlayItem>> getCameraPlayList(qint64 meetingId) override;

private:
    std::function<MeetingApi&()> api_;
    std::function<CameraApi&()> cameras_;
};

}  // namespace app
