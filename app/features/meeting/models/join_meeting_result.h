#pragma once

#include <QJsonObject>
#include <QString>

#include "features/meeting/models/meeting_model.h"

namespace app {

// What the join endpoint answers: the media room to enter, the meeting, and the member's role and
// device flags.
struct JoinMeetingResult {
    QString livekitUrl{};    // "livekit_url", else "livekit_host"
    QString livekitToken{};  // the member's media-room access token
    MeetingModel meeting{};
    int role = meeting_role::kViewer;
    int micEnabled = 0;
    int camEnabled = 0;

    // Throws JsonFormatError when a member has the wrong JSON kind. The meeting is built from a
    // few keys of the reply (id, title, code, host, type, conversation, head-count limit) and is always in progress
    // and not recorded. When the reply carries "actual_start_at" (or "start_at"), the meeting's
    // actualStartAt (or startAt) holds it, so the elapsed time can count from the real start;
    // without one actualStartAt stays none and startAt is the time of reading.
    static JoinMeetingResult fromJson(const QJsonObject& json);
};

}  // namespace app
