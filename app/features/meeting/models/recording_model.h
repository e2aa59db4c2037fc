#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

#include "features/meeting/models/meeting_brief.h"

namespace app {

// Recording states, as numbers on the wire.
namespace recording_status {
inline constexpr int kRecording = 1;
inline constexpr int kCompleted = 2;
inline constexpr int kDeleted = 3;
}  // namespace recording_status

// One cloud recording of a meeting.
struct RecordingModel {
    qint64 id = 0;
    QString fileName{};
    QString fileUrl{};
    QString hlsPlaylistUrl{};
    qint64 durationSeconds = 0;
    qint64 fileSizeBytes = 0;
    int status = recording_status::kCompleted;
    std::optional<QDateTime> startedAt{};
    std::optional<QDateTime> createdAt{};
    MeetingBrief meeting{};

    // Throws JsonFormatError when a member has the wrong JSON kind. The meeting comes from the
    // nested "meeting" object, else from "meeting_id" and "meeting_title".
    static RecordingModel fromJson(const QJsonObject& json);

    // The time reader of every meeting record: a non-empty text, spaces turned into "T" when it
    // holds no "T", read as ISO 8601. Without a zone the value is local wall-clock time, kept
    // field for field; with one it is converted to UTC. Anything else gives none; never throws.
    // Public because the room reads event times with it too.
    static std::optional<QDateTime> parseTime(const QJsonValue& value);

    QString statusText() const;
    // Completed, with an address to play.
    bool isPlayable() const;
    // The HLS playlist when there is one, else the file (either may be relative or empty).
    QString playUrl() const;
    // "MM:SS" or "H:MM:SS"; "--:--" below one second.
    QString durationText() const;
    // "512 B", "1.5 KB", ... up to GB; "-" below one byte.
    QString fileSizeText() const;
};

}  // namespace app
