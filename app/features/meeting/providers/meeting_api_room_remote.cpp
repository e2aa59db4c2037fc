/*
 * Answers the meeting room's requests by passing each one to the meeting API, or to the camera API
 * for the camera list. Every method calls its lookup function anew and keeps no reference to the
 * API between calls. Replies come back unchanged, and failures reach the caller, as nothing is
 * caught here.
 */
#include "features/meeting/providers/meeting_api_room_remote.h"

#include "engine/state/provider_container.h"
#include "features/meeting/services/camera_api.h"

namespace app {

const engine::Provider<MeetingRoomRemote> meetingRoomRemoteProvider{
    [](engine::Ref& ref) {
        // Both lambdas hold ref by reference, so the remote must not be used after its provider's
        // ref is gone.
        return std::make_shared<MeetingApiRoomRemote>(
            [&ref]() -> MeetingApi& { return ref.read(meetingApiProvider); },
            [&ref]() -> CameraApi& { return ref.read(cameraApiProvider); });
    },
    {.name = QStringLiteral("meetingRoomRemote")}};

QCoro::Task<std::optional<JoinMeetingResult>> MeetingApiRoomRemote::joinMeeting(
    qint64 meetingId, std::optional<QString> password) {
    co_return co_await api_().joinMeeting(meetingId, std::move(password));
}

QCoro::Task<ParticipantListReply> MeetingApiRoomRemote::listParticipants(qint64 meetingId) {
    co_return co_await api_().listParticipants(meetingId);
}

QCoro::Task<MeetingListReply> MeetingApiRoomRemote::listMeetings(int pageSize, int status) {
    co_return co_await api_().listMeetings(pageSize, status);
}

QCoro::Task<bool> MeetingApiRoomRemote::leaveMeeting(qint64 meetingId) {
    co_return co_await api_().leaveMeeting(meetingId);
}

QCoro::Task<bool> MeetingApiRoomRemote::forceEndMeeting(qint64 meetingId) {
    co_return co_await api_().forceEndMeeting(meetingId);
}

QCoro::Task<std::optional<QJsonObject>> MeetingApiRoomRemote::getActiveRecording(qint64 meetingId) {
    co_return co_await api_().getActiveRecording(meetingId);
}

QCoro::Task<QJsonObject> MeetingApiRoomRemote::startRecording(qint64 meetingId) {
    co_return co_await api_().startRecording(meetingId);
}

// Takes the recording's id, not the meeting's.
QCoro::Task<QJsonObject> MeetingApiRoomRemote::stopRecording(qint64 recordingId) {
    co_return co_await api_().stopRecording(recordingId);
}

QCoro::Task<QList<QJsonObject>> MeetingApiRoomRemote::listSignins(qint64 meetingId) {
    co_return co_await api_().listSignins(meetingId);
}

QCoro::Task<void> MeetingApiRoomRemote::signin(qint64 meetingId) {
    co_await api_().signin(meetingId);
}

QCoro::Task<std::optional<QString>> MeetingApiRoomRemote::getHlsUrl(qint64 meetingId) {
    co_return co_await api_().getHLSUrl(meetingId);
}

QCoro::Task<QList<CameraPlayItem>> MeetingApiRoomRemote::getCameraPlayList(qint64 meetingId) {
    // An empty std::function throws when called, so without cameras_ the answer is an empty list
    // and no request is made.
    if (!cameras_) co_return {};
    co_return co_await cameras_().getCameraPlayList(meetingId);
}

}  // namespace app
