#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace app {

// Meeting states, as numbers on the wire.
namespace meeting_status {
inline constexpr int kScheduled = 1;
inline constexpr int kInProgress = 2;
inline constexpr int kEnded = 3;
inline constexpr int kCancelled = 4;
}  // namespace meeting_status

namespace meeting_type {
inline constexpr int kVideo = 1;
inline constexpr int kAudioOnly = 2;
}  // namespace meeting_type

// Member roles in a meeting, as numbers on the wire.
namespace meeting_role {
inline constexpr int kHost = 1;
inline constexpr int kSpeaker = 2;
inline constexpr int kViewer = 3;
}  // namespace meeting_role

namespace meeting_limits {
inline constexpr int kMaxParticipants = 100;
inline constexpr int kMaxVideo = 60;
inline constexpr int kMaxAudio = 10;
}  // namespace meeting_limits

// One meeting as the meeting endpoints describe it, or as a join reply implies it.
struct MeetingModel {
    qint64 id = 0;
    QString title{};
    QString code{};  // what members type to join
    qint64 hostId = 0;
    QString hostName{};
    int status = meeting_status::kScheduled;
    int meetingType = meeting_type::kVideo;
    QDateTime startAt = QDateTime::currentDateTime();
    std::optional<QDateTime> endAt{};
    std::optional<QDateTime> actualStartAt{};
    std::optional<QDateTime> actualEndAt{};
    int hasPassword = 0;
    int recording = 0;  // the meeting is recorded (creation option)
    int maxParticipants = meeting_limits::kMaxParticipants;
    int maxVideo = meeting_limits::kMaxVideo;
    int maxAudio = meeting_limits::kMaxAudio;
    QString qrCodeUrl{};
    qint64 chatConvId = 0;  // the meeting's group conversation
    int participantCount = 0;

    // Throws JsonFormatError when a member has the wrong JSON kind; times never fail (see
    // RecordingModel::parseTime). A missing "start_at" is the time of reading.
    static MeetingModel fromJson(const QJsonObject& json);

    // Whole seconds from the actual start to the actual end (or to now); 0 without an actual
    // start.
    qint64 durationSeconds() const;
    qint64 durationSeconds(const QDateTime& now) const;
};

}  // namespace app
