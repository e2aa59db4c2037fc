/*
 * Answers the meeting room's requests from replies that a test scripts. Each override first stores
 * the argument a test may ask about, where there is one, and then awaits answer with the Reply of
 * its kind, which counts, waits, throws or returns.
 */
#include "tests/unit/meeting_room/fake_meeting_room_remote.h"

#include "core/network/http_request_error.h"
#include "engine/async/sleep.h"

namespace app::testing {

namespace {

using namespace std::chrono_literals;

// The coroutine keeps a reference to the reply, so the fake must outlive a held request. Failure
// and value are read only after the wait, so a test can still set them while the request is held.
template <class T>
QCoro::Task<T> answer(FakeMeetingRoomRemote::Reply<T>& reply) {
    // Counted before the wait and the failure, so held and failed requests are included.
    ++reply.calls;
    while (reply.held) co_await engine::sleepFor(1ms);
    // The failure stays set, so later requests of this kind throw too until the test clears it.
    if (reply.failure) std::rethrow_exception(reply.failure);
    // A copy: the scripted reply answers every later request too.
    T value = reply.value;
    co_return value;
}

}  // namespace

std::exception_ptr transportFailure(const QString& message) {
    return std::make_exception_ptr(
        HttpRequestError(HttpErrorKind::connectionError, message, HttpRequestOptions{}));
}

// Unlike a transport failure, this error carries a response, from which the caller can read the
// status and body.
std::exception_ptr statusFailure(int status, const QJsonObject& body) {
    HttpResponse response;
    response.statusCode = status;
    response.data = body;
    return std::make_exception_ptr(HttpRequestError(HttpErrorKind::badResponse,
                                                    QStringLiteral("status %1").arg(status),
                                                    HttpRequestOptions{}, response));
}

QCoro::Task<std::optional<JoinMeetingResult>> FakeMeetingRoomRemote::joinMeeting(
    qint64, std::optional<QString> password) {
    // Stored before the wait, so a test can read it while the join is held.
    joinPassword = password;
    co_return co_await answer(join);
}

QCoro::Task<ParticipantListReply> FakeMeetingRoomRemote::listParticipants(qint64) {
    co_return co_await answer(participants);
}

QCoro::Task<MeetingListReply> FakeMeetingRoomRemote::listMeetings(int, int status) {
    // The status is only recorded. The scripted list comes back unfiltered, whichever status was
    // asked for.
    meetingsStatus = status;
    co_return co_await answer(meetings);
}

QCoro::Task<bool> FakeMeetingRoomRemote::leaveMeeting(qint64) {
    co_return co_await answer(leave);
}

QCoro::Task<bool> FakeMeetingRoomRemote::forceEndMeeting(qint64) {
    co_return co_await answer(forceEnd);
}

QCoro::Task<std::optional<QJsonObject>> FakeMeetingRoomRemote::getActiveRecording(qint64) {
    co_return co_await answer(activeRecording);
}

QCoro::Task<QJsonObject> FakeMeetingRoomRemote::startRecording(qint64) {
    co_return co_await answer(startRecord);
}

QCoro::Task<QJsonObject> FakeMeetingRoomRemote::stopRecording(qint64 recordingId) {
    stoppedRecordingId = recordingId;
    co_return co_await answer(stopRecord);
}

QCoro::Task<QList<QJsonObject>> FakeMeetingRoomRemote::listSignins(qint64) {
    co_return co_await answer(signins);
}

QCoro::Task<void> FakeMeetingRoomRemote::signin(qint64) {
    // A Reply cannot hold a void value, so this one holds a bool that is dropped here. A scripted
    // failure still reaches the caller.
    co_await answer(signinReply);
}

QCoro::Task<std::optional<QString>> FakeMeetingRoomRemote::getHlsUrl(qint64) {
    co_return co_await answer(hls);
}

QCoro::Task<QList<CameraPlayItem>> FakeMeetingRoomRemote::getCameraPlayList(qint64) {
    co_return co_await answer(cameraList);
}

}  // namespace app::testing
