/*
 * Serves meeting recordings over REST: listing, detail, sharing and the media files themselves.
 * install() binds the routes to the handlers, while addPlayable, finish and loadDemo fill in the
 * recordings that the handlers read from the MeetingStore. The URLs set here don't lead to media
 * of each recording's own: they all point to one shared file and one shared playlist under
 * mediaDir(), which media() delivers. Without that build-time directory the records still work,
 * but media requests get 404.
 */
#include "recording_api.h"

#include "api_codes.h"
#include "meeting_json.h"
#include "org_store.h"
#include "record_json.h"
#include "tests/support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>

namespace testserver {

namespace {

RestReply invalid(const QString& why) {
    return RestReply::error(api_codes::kInvalidParams, why);
}

// A list of whole numbers; none when the key is absent.
std::optional<QList<qint64>> idList(const QJsonObject& body, const char* key, bool* ok) {
    // The flag is only ever set to false, so one variable initialised to true can serve several
    // calls. An absent key is no error, but an explicit null is, since it is neither undefined nor
    // an array. 4.5 is refused because its whole part, 4, differs from it; 4.0 passes.
    const QJsonValue value = body.value(QLatin1String(key));
    if (value.isUndefined()) return std::nullopt;
    QList<qint64> ids;
    if (!value.isArray()) {
        *ok = false;
        return ids;
    }
    for (const QJsonValue& v : value.toArray()) {
        if (!v.isDouble() || v.toDouble() != double(qint64(v.toDouble()))) {
            *ok = false;
            return ids;
        }
        ids.append(qint64(v.toDouble()));
    }
    return ids;
}

QByteArray contentTypeOf(const QString& name) {
    if (name.endsWith(QLatin1String(".mp4"))) return "video/mp4";
    if (name.endsWith(QLatin1String(".m3u8"))) return "application/vnd.apple.mpegurl";
    if (name.endsWith(QLatin1String(".ts"))) return "video/mp2t";
    return "application/octet-stream";
}

qint64 fileSize(const QString& relative) {
    const QString dir = RecordingApi::mediaDir();
    return dir.isEmpty() ? 0 : QFileInfo(dir + QLatin1Char('/') + relative).size();
}

}  // namespace

// The handlers capture this, so the object must outlive the router's use of them. {name} takes a
// single path segment, which is why files under hls/ need a route of their own; the folder is
// fixed by the route and not taken from the request.
void RecordingApi::install(RestRouter& router) {
    using A = RestRouter::Access;
    router.add("GET", "/recordings", A::Bearer, [this](const RestRequest& r) { return list(r); });
    router.add("GET", "/recordings/{id}", A::Bearer,
               [this](const RestRequest& r) { return detail(r); });
    router.add("POST", "/recordings/{id}/share", A::Bearer,
               [this](const RestRequest& r) { return share(r); });
    router.add("GET", QLatin1String(kMediaPrefix) + QStringLiteral("{name}"), A::Public,
               [this](const RestRequest& r) { return media(r, QString()); });
    router.add("GET", QLatin1String(kMediaPrefix) + QStringLiteral("hls/{name}"), A::Public,
               [this](const RestRequest& r) { return media(r, QStringLiteral("hls/")); });
}

QString RecordingApi::mediaDir() {
#ifdef QUENLO_TEST_MEDIA_DIR
    return testing_support::buildPath(QUENLO_TEST_MEDIA_DIR);
#else
    return QString();
#endif
}

QString RecordingApi::fileUrl() {
    return QLatin1String(kMediaPrefix) + QLatin1String(kFileName);
}

QString RecordingApi::playlistUrl() {
    return QLatin1String(kMediaPrefix) + QLatin1String(kPlaylistName);
}

void RecordingApi::addPlayable(MeetingStore& meetings, qint64 meetingId, qint64 createdBy,
                               int count) {
    // Recordings start 60 seconds apart, counted from one day before now, so the third starts 120
    // seconds after the first.
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
    for (int i = 0; i < count; ++i) {
        Recording& r = meetings.addRecording(meetingId, createdBy);
        r.status = recording_status::kCompleted;
        r.startedAt = base.addSecs(60 * i);
        r.endedAt = r.startedAt.addSecs(3);
        r.fileName = QStringLiteral("recording-%1.mp4").arg(r.id);
        r.fileUrl = fileUrl();
        r.hlsPlaylistUrl = playlistUrl();
        r.durationSeconds = 3;
        r.fileSizeBytes = fileSize(QLatin1String(kFileName));
    }
}

void RecordingApi::finish(Recording& r, const QDateTime& at) {
    r.status = recording_status::kCompleted;
    r.endedAt = at;
    // A file name already set is kept; otherwise meeting 1004 and recording 3 give
    // meeting-1004-3.mp4.
    if (r.fileName.isEmpty())
        r.fileName = QStringLiteral("meeting-%1-%2.mp4").arg(r.meetingId).arg(r.id);
    r.fileUrl = fileUrl();
    r.hlsPlaylistUrl = playlistUrl();
    // An end before the start would give a negative length, so it is held at 0.
    r.durationSeconds = std::max<qint64>(0, r.startedAt.secsTo(at));
    r.fileSizeBytes = fileSize(QLatin1String(kFileName));
}

// The users have to be in the store first: a missing username gives creator id 0. The three
// entries differ in what they can play: one has a playlist and a file, one only the file, and the
// deleted one neither.
void RecordingApi::loadDemo(const OrgStore& store, MeetingStore& meetings) {
    const auto idOf = [&store](const char* name) {
        const User* u = store.userByUsername(QLatin1String(name));
        return u ? u->id : 0;
    };
    const qint64 alice = idOf("alice"), bob = idOf("bob");
    const QDateTime yesterday = QDateTime::currentDateTimeUtc().addDays(-1);
    const auto add = [&](qint64 meetingId, qint64 by, int status, QString hls, QString file,
                         qint64 seconds, int hoursAgo) {
        Recording& r = meetings.addRecording(meetingId, by);
        r.status = status;
        // hoursAgo counts back from yesterday, so 20 puts the start 44 hours before now.
        r.startedAt = yesterday.addSecs(-3600 * hoursAgo);
        r.endedAt = r.startedAt.addSecs(seconds);
        r.fileName = QStringLiteral("meeting-%1-%2.mp4").arg(meetingId).arg(r.id);
        r.fileUrl = std::move(file);
        r.hlsPlaylistUrl = std::move(hls);
        r.durationSeconds = seconds;
        // The size is computed at 48 KiB per second instead of read from the media file: 754
        // seconds give 37060608 bytes.
        r.fileSizeBytes = seconds * 48 * 1024;
    };
    add(1004, bob, recording_status::kCompleted, playlistUrl(), fileUrl(), 3390, 0);
    add(1003, alice, recording_status::kCompleted, QString(), fileUrl(), 754, 20);
    add(1005, alice, recording_status::kDeleted, QString(), QString(), 1800, 48);
}

// If the store doesn't know the meeting, "meeting" is null rather than an object. created_at
// repeats the start time, as it is built from startedAt.
QJsonObject RecordingApi::recordingJson(const Recording& r) const {
    const Meeting* m = meetings_.meeting(r.meetingId);
    const QJsonValue created = MeetingJson::instant(r.startedAt);
    return QJsonObject{
        {"id", r.id},
        {"meeting_id", r.meetingId},
        {"egress_id", QStringLiteral("EG_%1").arg(r.id)},
        {"file_name", r.fileName},
        {"file_url", r.fileUrl},
        {"hls_playlist_url", r.hlsPlaylistUrl},
        {"cover_url", QString()},
        {"duration_seconds", r.durationSeconds},
        {"file_size_bytes", r.fileSizeBytes},
        {"format", QStringLiteral("mp4")},
        {"status", r.status},
        {"started_at", MeetingJson::instant(r.startedAt)},
        {"ended_at", MeetingJson::instant(r.endedAt)},
        {"created_by", r.createdBy},
        {"created_at", created},
        {"meeting",
         m ? QJsonValue(QJsonObject{{"id", m->id}, {"title", m->title}, {"code", m->code}})
           : QJsonValue(QJsonValue::Null)},
    };
}

// The total counts the recordings after the "mine" filter and before paging, and a page past the
// end gives an empty list. Page 2 with size 20 starts at index 20; the index is computed in
// qsizetype, so that large page numbers don't overflow int.
RestReply RecordingApi::list(const RestRequest& request) {
    const int page = int(request.queryInt(QStringLiteral("page")).value_or(1));
    const int size = int(request.queryInt(QStringLiteral("page_size")).value_or(kDefaultPageSize));
    if (page < 1 || size < 1 || size > kMaxPageSize) return invalid(QStringLiteral("bad paging"));
    const bool mine = request.queryInt(QStringLiteral("mine")).value_or(0) == 1;
    QList<const Recording*> shown;
    for (const Recording* r : meetings_.recordings())
        if (!mine || r->createdBy == request.userId) shown.append(r);
    std::reverse(shown.begin(), shown.end());  // the newest first
    QJsonArray items;
    for (qsizetype i = qsizetype(page - 1) * size; i < shown.size() && items.size() < size; ++i)
        items.append(recordingJson(*shown[i]));
    return RestReply::ok(QJsonObject{{"list", items}, {"total", shown.size()}});
}

RestReply RecordingApi::detail(const RestRequest& request) {
    const Recording* r = meetings_.recording(request.paramId(QStringLiteral("id")));
    if (!r) return RestReply::error(api_codes::kNotFound, QStringLiteral("recording not found"));
    return RestReply::ok(recordingJson(*r));
}

// Everything is checked before addShare, so a refused request stores nothing. Deleted recordings
// are reported as not found here, unlike in detail().
RestReply RecordingApi::share(const RestRequest& request) {
    const Recording* r = meetings_.recording(request.paramId(QStringLiteral("id")));
    if (!r || r->status == recording_status::kDeleted)
        return RestReply::error(api_codes::kNotFound, QStringLiteral("recording not found"));
    const auto body = request.jsonObject();
    if (!body) return invalid(QStringLiteral("the body is not a JSON object"));
    bool ok = true;
    const auto users = idList(*body, "notify_user_ids", &ok);
    const auto groups = idList(*body, "notify_group_ids", &ok);
    const QJsonValue message = body->value(QLatin1String("message"));
    if (!ok || (!message.isUndefined() && !message.isString()))
        return invalid(QStringLiteral("bad share targets"));
    RecordingShare s;
    s.recordingId = r->id;
    s.sharedBy = request.userId;
    s.userIds = users.value_or(QList<qint64>());
    s.groupIds = groups.value_or(QList<qint64>());
    s.message = message.toString();
    if (s.userIds.isEmpty() && s.groupIds.isEmpty())
        return invalid(QStringLiteral("nobody to share with"));
    for (qint64 id : s.userIds)
        if (!context_.store.user(id)) return invalid(QStringLiteral("unknown user %1").arg(id));
    // Each target must be a group chat the caller belongs to; direct and meeting chats are refused
    // even for their members.
    for (qint64 id : s.groupIds) {
        const Conversation* c = context_.store.conversation(id);
        if (!c || c->type != conversation_type::kGroup || !c->member(request.userId))
            return invalid(QStringLiteral("not a group of yours: %1").arg(id));
    }
    const RecordingShare& stored = meetings_.addShare(std::move(s));
    // Read once, so expires_at lies exactly kShareDays after created_at.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Id128 writes the 32 hex digits without braces or dashes, so the token fits in a URL path as
    // it is.
    const QString token = QUuid::createUuid().toString(QUuid::Id128);
    return RestReply::ok(QJsonObject{
        {"id", stored.id},
        {"recording_id", stored.recordingId},
        {"share_token", token},
        {"share_url", QStringLiteral("/share/recordings/") + token},
        {"shared_to", QStringLiteral("%1 users, %2 groups")
                          .arg(stored.userIds.size())
                          .arg(stored.groupIds.size())},
        {"expires_in_days", kShareDays},
        {"expires_at", RecordJson::isoTime(now.addDays(kShareDays))},
        {"created_at", RecordJson::isoTime(now)},
    });
}

RestReply RecordingApi::media(const RestRequest& request, const QString& folder) {
    // The name has to be one stem, one dot and a lower-case extension: "clip_1.mp4" passes,
    // "a.b.mp4" and names with a slash don't.
    static const QRegularExpression safeName(QStringLiteral("^[A-Za-z0-9_-]+\\.[a-z0-9]+$"));
    const QString name = request.params.value(QStringLiteral("name"));
    const QString dir = mediaDir();
    QFile file(dir + QLatin1Char('/') + folder + name);
    // The order matters: the file is opened only once the directory is known and the name has
    // passed the pattern. Each of these failures gives the same 404.
    if (dir.isEmpty() || !safeName.match(name).hasMatch() || !file.open(QIODevice::ReadOnly))
        return RestReply::bytes("not found", "text/plain", 404);
    return RestReply::bytes(file.readAll(), contentTypeOf(name));
}

}  // namespace testserver
