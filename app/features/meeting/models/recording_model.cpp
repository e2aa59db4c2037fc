/*
 * Reads a recording from JSON, picks the address to play and formats its length and size for
 * display. parseTime() also serves the meeting, join and participant models, so a change to it
 * alters their times too. The text methods work from the stored fields at each call, and a length
 * or size below 1 gives a placeholder. playUrl() can return an empty text, so isPlayable() is the
 * test to make first.
 */
#include "features/meeting/models/recording_model.h"

#include "core/i18n/i18n.h"
#include "shared/models/json_fields.h"

namespace app {

namespace {

constexpr qint64 kSecondsPerHour = 3600;
constexpr qint64 kSecondsPerMinute = 60;
constexpr double kBytesPerUnit = 1024.0;

}  // namespace

// Gives none for a value that is not a string, is empty or does not parse, so callers choose their
// own fallback.
std::optional<QDateTime> RecordingModel::parseTime(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    QString text = value.toString();
    if (text.isEmpty()) return std::nullopt;
    // Lets the date and time be separated by a space as well as by a T. A text that already has a
    // T is left alone.
    if (!text.contains(u'T')) text.replace(u' ', u'T');
    // Qt keeps a text without a zone as local wall-clock time, field for field.
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid()) return std::nullopt;
    if (parsed.timeSpec() == Qt::LocalTime) return parsed;
    // A text with a zone keeps its instant but is stored in UTC: 10:00 at +02:00 becomes 08:00.
    return parsed.toUTC();
}

RecordingModel RecordingModel::fromJson(const QJsonObject& json) {
    using namespace json_fields;
    RecordingModel r;
    r.id = readInt(json, QStringLiteral("id"));
    // Checked up front, so a wrong kind fails the parse even when the nested meeting below is used
    // and this key is not read.
    checkNumber(json, QStringLiteral("meeting_id"));
    checkText(json, QStringLiteral("egress_id"));
    r.fileName = readText(json, QStringLiteral("file_name"));
    r.fileUrl = readText(json, QStringLiteral("file_url"));
    r.hlsPlaylistUrl = readText(json, QStringLiteral("hls_playlist_url"));
    checkText(json, QStringLiteral("cover_url"));
    r.durationSeconds = readInt(json, QStringLiteral("duration_seconds"));
    r.fileSizeBytes = readInt(json, QStringLiteral("file_size_bytes"));
    checkText(json, QStringLiteral("format"));
    r.status =
        static_cast<int>(readInt(json, QStringLiteral("status"), recording_status::kCompleted));
    r.startedAt = parseTime(json.value(QStringLiteral("started_at")));
    checkNumber(json, QStringLiteral("created_by"));
    r.createdAt = parseTime(json.value(QStringLiteral("created_at")));

    // Only a real object selects the nested form. A missing, null or otherwise typed "meeting"
    // falls back to the flat keys instead of throwing.
    if (json.value(QStringLiteral("meeting")).isObject()) {
        r.meeting = MeetingBrief::fromJson(json.value(QStringLiteral("meeting")).toObject());
    } else {
        r.meeting.id = readInt(json, QStringLiteral("meeting_id"));
        r.meeting.title = readText(json, QStringLiteral("meeting_title"));
        checkText(json, QStringLiteral("meeting_code"));
    }
    return r;
}

// An unknown status is shown as completed, yet such a recording is not playable, because
// isPlayable() wants exactly kCompleted.
QString RecordingModel::statusText() const {
    switch (status) {
        case recording_status::kRecording:
            return tr(QStringLiteral("meeting.recording"));
        case recording_status::kDeleted:
            return tr(QStringLiteral("record.deleted"));
        default:
            return tr(QStringLiteral("record.completed"));
    }
}

bool RecordingModel::isPlayable() const {
    return status == recording_status::kCompleted &&
           (!hlsPlaylistUrl.isEmpty() || !fileUrl.isEmpty());
}

QString RecordingModel::playUrl() const {
    // The HLS playlist is preferred, and the plain file is used when there is none.
    return hlsPlaylistUrl.isEmpty() ? fileUrl : hlsPlaylistUrl;
}

// 3725 seconds give h = 1, m = 125 / 60 = 2 and s = 5, shown as "1:02:05". Below an hour the hour
// part is dropped, so 65 gives "01:05". Minutes and seconds are padded to two digits, hours are
// not.
QString RecordingModel::durationText() const {
    if (durationSeconds < 1) return QStringLiteral("--:--");
    const qint64 h = durationSeconds / kSecondsPerHour;
    const qint64 m = (durationSeconds % kSecondsPerHour) / kSecondsPerMinute;
    const qint64 s = durationSeconds % kSecondsPerMinute;
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0')); };
    const QString ms = two(m) + u':' + two(s);
    return h == 0 ? ms : QString::number(h) + u':' + ms;
}

QString RecordingModel::fileSizeText() const {
    if (fileSizeBytes < 1) return QStringLiteral("-");
    static const char* const kUnits[] = {"B", "KB", "MB", "GB"};
    // The index of the last entry in kUnits; it has to grow with the table, since it stops the
    // loop below from running past the end.
    constexpr int kLastUnit = 3;
    double v = static_cast<double>(fileSizeBytes);
    int u = 0;
    // 1536 is divided once and shows as "1.5 KB", while 512 is not divided and shows as "512 B"
    // without a decimal. Sizes beyond GB stay in GB, so 2048 GB reads "2048.0 GB". Rounding comes
    // after the unit is chosen, so one byte less than 1 MB reads "1024.0 KB".
    while (v >= kBytesPerUnit && u < kLastUnit) {
        v /= kBytesPerUnit;
        ++u;
    }
    return QString::number(v, 'f', u == 0 ? 0 : 1) + u' ' + QLatin1String(kUnits[u]);
}

}  // namespace app
