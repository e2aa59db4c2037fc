/*
 * Turns the flat join reply into the media-room credentials, a meeting, and the member's role and
 * device flags. The meeting is filled key by key instead of through MeetingModel::fromJson(),
 * because the reply names things differently, such as "meeting_id" for the id. Meeting fields not
 * assigned here keep the defaults of MeetingModel, for example 60 for maxVideo.
 */
#include "features/meeting/models/join_meeting_result.h"

#include "features/im/models/record_fields.h"
#include "features/meeting/models/recording_model.h"
#include "shared/models/json_fields.h"

namespace app {

JoinMeetingResult JoinMeetingResult::fromJson(const QJsonObject& json) {
    using namespace json_fields;
    using record_fields::isPresent;
    JoinMeetingResult r;
    // Only the chosen key is read, so "livekit_host" is not even checked for its kind when
    // "livekit_url" is present.
    r.livekitUrl = isPresent(json, QStringLiteral("livekit_url"))
                       ? readText(json, QStringLiteral("livekit_url"))
                       : readText(json, QStringLiteral("livekit_host"));
    r.livekitToken = readText(json, QStringLiteral("livekit_token"));

    // A reference into the result, so the assignments below fill r.meeting directly.
    MeetingModel& m = r.meeting;
    m.id = readInt(json, QStringLiteral("meeting_id"));
    m.title = readText(json, QStringLiteral("title"));
    m.code = readText(json, QStringLiteral("code"));
    m.hostId = isPresent(json, QStringLiteral("host_id")) ? readInt(json, QStringLiteral("host_id"))
                                                          : readInt(json, QStringLiteral("hostId"));
    // Set without looking at the reply; a "status" key there has no effect.
    m.status = meeting_status::kInProgress;
    m.meetingType =
        static_cast<int>(readInt(json, QStringLiteral("meeting_type"), meeting_type::kVideo));
    m.chatConvId = readInt(json, QStringLiteral("chat_conv_id"));
    // The meeting's own head-count limit, when the reply tells it.
    m.maxParticipants = static_cast<int>(readInt(json, QStringLiteral("max_participants"),
                                                 meeting_limits::kMaxParticipants));
    // The real start, when the server tells it, so the elapsed time does not restart at each join.
    if (auto start = RecordingModel::parseTime(json.value(QStringLiteral("start_at"))))
        m.startAt = *start;
    // Assigned even when there is no time, unlike startAt, because this field is optional. While
    // it is none, durationSeconds() returns 0.
    m.actualStartAt = RecordingModel::parseTime(json.value(QStringLiteral("actual_start_at")));

    r.role = static_cast<int>(readInt(json, QStringLiteral("role"), meeting_role::kViewer));
    r.micEnabled = static_cast<int>(readInt(json, QStringLiteral("mic_enabled")));
    r.camEnabled = static_cast<int>(readInt(json, QStringLiteral("cam_enabled")));
    return r;
}

}  // namespace app
