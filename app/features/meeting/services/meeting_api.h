#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "engine/state/provider.h"
#include "features/meeting/models/join_meeting_result.h"
#include "features/meeting/models/meeting_model.h"
#include "features/meeting/models/participant_model.h"
#include "features/meeting/models/signin_result.h"

namespace app {

class HttpClient;

// The optional values of MeetingApi::createMeeting.
struct MeetingCreateOptions {
    std::optional<QDateTime> endAt{};
    bool hasPassword = false;
    std::optional<QString> password{};  // sent only with hasPassword and when not empty
    bool recording = false;
};

// A server refusal of a list request: the envelope's code and message.
struct MeetingApiRefusal {
    int code = 0;
    QString message{};
};

// One page of meetings. A refused request gives an empty page with |refusal| set, so the caller
// can tell it from a list that is really empty.
struct MeetingListReply {
    QList<MeetingModel> list{};
    qint64 total = 0;
    std::optional<MeetingApiRefusal> refusal{};

    bool refused() const { return refusal.has_value(); }
};

// The members of a meeting; refused the same way as MeetingListReply.
struct ParticipantListReply {
    QList<ParticipantModel> participants{};
    std::optional<MeetingApiRefusal> refusal{};

    bool refused() const { return refusal.has_value(); }
};

// The client of the server's meeting endpoints, over the shared HTTP client. Each method is one
// request; the client keeps no state between calls.
//
// A reply counts as accepted when its code is 0 and it carries data; the yes-or-no methods and
// signin need only code 0. What a refusal gives differs per method (see each). Transport failures
// and error statuses pass on as HttpRequestError, a body or "data" of the wrong shape as
// ResponseFormatError, a record of the wrong shape as JsonFormatError, for every method.
//
// Lifetime: a call keeps using the HTTP client it started with.
class MeetingApi {
public:
    static constexpr auto kLogTag = "MeetingApi";

    explicit MeetingApi(HttpClient& dio);

    // GET /meetings?page=1&page_size=&status=. Refused: empty, total 0, refusal set.
    QCoro::Task<MeetingListReply> listMeetings(int pageSize, int status);
    // POST /meetings. Refused (also code 0 without data): ApiException with errMessage's text.
    QCoro::Task<MeetingModel> createMeeting(int meetingType, QDateTime startAt, QString title,
                                            MeetingCreateOptions options = {});
    // POST /meetings/{id}/invite. Refused: false.
    QCoro::Task<bool> inviteUsers(qint64 meetingId, QList<qint64> userIds);
    // POST /meetings/{id}/join with {"password"} only when one is given and not empty. Refused:
    // none.
    QCoro::Task<std::optional<JoinMeetingResult>> joinMeeting(qint64 meetingId,
                                                              std::optional<QString> password);
    // GET /meetings/{id}/participants. Refused: empty, refusal set.
    QCoro::Task<ParticipantListReply> listParticipants(qint64 meetingId);
    // POST /meetings/{id}/leave. Refused: false.
    QCoro::Task<bool> leaveMeeting(qint64 meetingId);
    // POST /meetings/{id}/force-end. Refused: false.
    QCoro::Task<bool> forceEndMeeting(qint64 meetingId);
    // GET /meetings/{id}/signins, the objects as they are. Refused (also code 0 without data):
    // ApiException with the server's message.
    QCoro::Task<QList<QJsonObject>> listSignins(qint64 meetingId);
    // POST /meetings/{id}/signin. Refused: ApiException with the server's message (50013 means
    // already signed in; the caller decides what that is worth).
    QCoro::Task<SigninResult> signin(qint64 meetingId);
    // POST /recordings {"meeting_id"}: the recording object (its "id"). Refused (also code 0
    // without data): ApiException with the server's message.
    QCoro::Task<QJsonObject> startRecording(qint64 meetingId);
    // POST /recordings/{id}/stop. Refused as startRecording.
    QCoro::Task<QJsonObject> stopRecording(qint64 recordingId);
    // GET /recordings/active?meeting_id=: the recording in progress (its "id"), or none when
    // there is none or the server refuses.
    QCoro::Task<std::optional<QJsonObject>> getActiveRecording(qint64 meetingId);
    // PUT /meetings/{id} {"title"}. Refused: false.
    QCoro::Task<bool> updateMeeting(qint64 meetingId, QString title);
    // GET /meetings/{id}/hls-url: "hls_url", none when it is missing or the server refuses.
    QCoro::Task<std::optional<QString>> getHLSUrl(qint64 meetingId);

    // |time| in UTC as ISO 8601 with milliseconds and "Z" (2024-01-02T03:04:05.000Z).
    static QString toRFC3339(const QDateTime& time);

private:
    HttpClient& dio_;
};

// A new MeetingApi around the current shared HTTP client; rebuilt whenever that client is.
extern const engine::Provider<MeetingApi> meetingApiProvider;

}  // namespace app
