/*
 * Fills a meeting from JSON and measures how long it has run. A number or text of the wrong kind
 * makes the parse throw, while times go through RecordingModel::parseTime(), which gives none
 * instead. The durationSeconds() without an argument only supplies the current time to the other
 * one, so a caller with its own clock reading can use the latter.
 */
#include "features/meeting/models/meeting_model.h"

#include "features/meeting/models/recording_model.h"
#include "shared/models/json_fields.h"

namespace app {

namespace {

int readSmallInt(const QJsonObject& json, const QString& key, int fallback) {
    return static_cast<int>(json_fields::readInt(json, key, fallback));
}

}  // namespace

MeetingModel MeetingModel::fromJson(const QJsonObject& json) {
    using namespace json_fields;
    // QLatin1String wraps the key without copying it, which suits the literals passed below.
    const auto time = [&json](const char* key) {
        return RecordingModel::parseTime(json.value(QLatin1String(key)));
    };
    MeetingModel m;
    m.id = readInt(json, QStringLiteral("id"));
    m.title = readText(json, QStringLiteral("title"));
    m.code = readText(json, QStringLiteral("code"));
    m.hostId = readInt(json, QStringLiteral("host_id"));
    m.hostName = readText(json, QStringLiteral("host_name"));
    m.status = readSmallInt(json, QStringLiteral("status"), meeting_status::kScheduled);
    m.meetingType = readSmallInt(json, QStringLiteral("meeting_type"), meeting_type::kVideo);
    // startAt is not optional and needs some value, so an unreadable "start_at" also becomes the
    // current time, just like a missing one. Two readings of the same reply can then differ.
    m.startAt = time("start_at").value_or(QDateTime::currentDateTime());
    m.endAt = time("end_at");
    m.actualStartAt = time("actual_start_at");
    m.actualEndAt = time("actual_end_at");
    m.hasPassword = readSmallInt(json, QStringLiteral("has_password"), 0);
    m.recording = readSmallInt(json, QStringLiteral("recording"), 0);
    // The three limits fall back to 100 participants, 60 video and 10 audio when the reply leaves
    // them out.
    m.maxParticipants =
        readSmallInt(json, QStringLiteral("max_participants"), meeting_limits::kMaxParticipants);
    m.maxVideo = readSmallInt(json, QStringLiteral("max_video"), meeting_limits::kMaxVideo);
    m.maxAudio = readSmallInt(json, QStringLiteral("max_audio"), meeting_limits::kMaxAudio);
    m.qrCodeUrl = readText(json, QStringLiteral("qr_code_url"));
    m.chatConvId = readInt(json, QStringLiteral("chat_conv_id"));
    m.participantCount = readSmallInt(json, QStringLiteral("participant_count"), 0);
    return m;
}

qint64 MeetingModel::durationSeconds() const {
    return durationSeconds(QDateTime::currentDateTime());
}

// Once actualEndAt is set, |now| no longer matters and the result stops growing. A start at
// 10:00:00.000 and an end at 10:01:30.900 are 90900 ms apart and give 90. The result is not
// clamped: a start 2.5 seconds after |now| gives -2.
qint64 MeetingModel::durationSeconds(const QDateTime& now) const {
    if (!actualStartAt) return 0;
    // Integer division drops the fraction toward zero.
    return actualStartAt->msecsTo(actualEndAt.value_or(now)) / 1000;
}

}  // namespace app
