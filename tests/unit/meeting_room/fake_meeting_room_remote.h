#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <exception>
#include <optional>

#include "features/meeting/providers/meeting_room_remote.h"

namespace app::testing {

// A scripted server. Each request kind answers with its reply, or throws |failure| when set; a
// held kind waits until the test releases it.
class FakeMeetingRoomRemote final : public MeetingRoomRemote {
public:
    template <class T>
    struct Reply {
        T value{};
        std::exception_ptr failure{};
        bool held = false;
        int calls = 0;
    };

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

    Reply<std::optional<JoinMeetingResult>> join;
    Reply<std::optional<QString>> hls;
    Reply<QList<CameraPlayItem>> cameraList;
    std::optional<QString> joinPassword;
    Reply<ParticipantListReply> participants;
    // The meetings of the status last asked for.
    Reply<MeetingListReply> meetings;
    std::optional<int> meetingsStatus;
    Reply<bool> leave{.value = true};
    Reply<bool> forceEnd{.value = true};
    Reply<std::optional<QJsonObject>> activeRecording;
    Reply<QList<QJsonObject>> signins;
    Reply<bool> signinReply;
    Reply<QJsonObject> startRecord;
    Reply<QJsonObject> stopRecord;
    std::optional<qint64> stoppedRecordingId;
};

// A failure as the HTTP client raises it.
std::exception_ptr transportFailure(const QString& message = QStringLiteral("connection refused"));
// An error status as the HTTP client raises it, with the reply's JSON body.
std::exception_ptr statusFailure(int status, const QJsonObject& body);

}  // namespace app::testing
