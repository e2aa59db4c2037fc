/*
 * Turns the server's reply about one recording into an optional model: fetch sends the request and
 * passes the code and data on, and fromReply decides whether they make a recording to show.
 */
#include "features/meeting/pages/meeting_end_recording.h"

#include <exception>

#include "core/network/api_response.h"
#include "core/network/dio_client.h"
#include "core/utils/diag_log.h"

namespace app {

std::optional<RecordingModel> MeetingEndRecording::fromReply(int code, const QJsonValue& data) {
    if (code != 0 || !data.isObject()) return std::nullopt;
    try {
        RecordingModel recording = RecordingModel::fromJson(data.toObject());
        // An id of 0 or below is treated like an unreadable reply, even though parsing succeeded.
        if (recording.id <= 0 || recording.status == recording_status::kDeleted)
            return std::nullopt;
        return recording;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// dio is used by reference, so it must outlive the task.
QCoro::Task<std::optional<RecordingModel>> MeetingEndRecording::fetch(HttpClient& dio,
                                                                      qint64 recordingId) {
    if (recordingId <= 0) co_return std::nullopt;
    try {
        const ApiResponse<QJsonValue> reply = co_await getRequest(
            dio, QStringLiteral("/recordings/") + QString::number(recordingId));
        // Missing data becomes a null value, which fromReply rejects because it is no object.
        co_return fromReply(reply.code(), reply.data().value_or(QJsonValue()));
    } catch (const std::exception& error) {
        diagLog(kLogTag, QStringLiteral("recording %1: %2").arg(recordingId).arg(error.what()));
        co_return std::nullopt;
    }
}

}  // namespace app
