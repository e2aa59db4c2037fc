#pragma once

#include <QCoroTask>
#include <optional>

#include "features/meeting/models/recording_model.h"

namespace app {

class HttpClient;

// The server's record of one recording, for the end page: GET /recordings/{id}. None when the
// server refuses, cannot be reached, sends something unreadable, or the recording was deleted;
// the page then simply shows no recording.
class MeetingEndRecording {
public:
    static constexpr auto kLogTag = "MeetingEndPage";

    static QCoro::Task<std::optional<RecordingModel>> fetch(HttpClient& dio, qint64 recordingId);
    // The record the page shows: a readable reply that is not a deleted recording.
    static std::optional<RecordingModel> fromReply(int code, const QJsonValue& data);
};

}  // namespace app
