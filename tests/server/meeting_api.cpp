/*
 * Answers the REST calls about meetings, their recordings and their cameras. install binds each
 * route to a handler; a handler for a single meeting first calls access, which yields either the
 * meeting or the error reply to send back. Handlers then change the shared meeting data in place
 * and announce some changes through events_. The first successful join puts a scheduled meeting in
 * progress, the state that hlsUrl and startRecording require, and forceEnd closes it together with
 * its active recording.
 */
#include "meeting_api.h"

#include "api_codes.h"
#include "media_token.h"
#include "meeting_events.h"
#include "meeting_json.h"
#include "recording_api.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <algorithm>

namespace testserver {

namespace {

constexpr int kCodeDigits = 9;

RestReply invalid(const QString& why) {
    return RestReply::error(api_codes::kInvalidParams, why);
}

// bounded(low, 10) gives low to 9. The first digit is drawn from 1 to 9 and the others from 0 to
// 9, so the code keeps its nine digits even when it is read as a number.
QString newMeetingCode() {
    QString code;
    for (int i = 0; i < kCodeDigits; ++i)
        code.append(QChar(u'0' + QRandomGenerator::global()->bounded(i == 0 ? 1 : 0, 10)));
    return code;
}

// A missing or non-string value becomes an empty string and so an invalid time; callers must test
// isValid.
QDateTime parseTime(const QJsonValue& value) {
    QDateTime t = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return t;
}

// JSON numbers are read as doubles, so 7 and 7.0 pass, while 7.5 and the string "7" fail.
bool isWholeNumber(const QJsonValue& v) {
    return v.isDouble() && v.toDouble() == double(qint64(v.toDouble()));
}

}  // namespace

void MeetingApi::install(RestRouter& router) {
    using A = RestRouter::Access;
    // Gives each route below the same bearer access and wraps its member function in a callable.
    // handler is captured by value because the callable outlives this call; this is captured as a
    // pointer, so the object must live as long as the router may call it.
    auto add = [&](const char* method, const char* path,
                   RestReply (MeetingApi::*handler)(const RestRequest&)) {
        router.add(method, path, A::Bearer,
                   [this, handler](const RestRequest& r) { return (this->*handler)(r); });
    };
    add("GET", "/meetings", &MeetingApi::list);
    add("POST", "/meetings", &MeetingApi::create);
    add("PUT", "/meetings/{id}", &MeetingApi::rename);
    add("POST", "/meetings/{id}/invite", &MeetingApi::invite);
    add("POST", "/meetings/{id}/join", &MeetingApi::join);
    add("GET", "/meetings/{id}/participants", &MeetingApi::participants);
    add("POST", "/meetings/{id}/leave", &MeetingApi::leave);
    add("POST", "/meetings/{id}/force-end", &MeetingApi::forceEnd);
    add("GET", "/meetings/{id}/signins", &MeetingApi::signins);
    add("POST", "/meetings/{id}/signin", &MeetingApi::signin);
    add("GET", "/meetings/{id}/hls-url", &MeetingApi::hlsUrl);
    add("GET", "/meetings/{id}/camera-list", &MeetingApi::cameraList);
    add("POST", "/meetings/{id}/cameras", &MeetingApi::addCameras);
    add("POST", "/recordings", &MeetingApi::startRecording);
    add("GET", "/recordings/active", &MeetingApi::activeRecording);
    add("POST", "/recordings/{id}/stop", &MeetingApi::stopRecording);
    add("POST", "/cameras/register-local", &MeetingApi::registerLocal);
}

// Either meeting is set or failure holds the reply, so callers test meeting and return failure
// when it is null. The first failing check decides: an unknown meeting is reported before a
// missing host right, and that before absence. With present set, a non-null meeting also
// guarantees that presentMember finds the user.
MeetingApi::Access MeetingApi::access(qint64 meetingId, qint64 userId, bool hostOnly,
                                      bool present) {
    Access a;
    Meeting* m = meetings_.meeting(meetingId);
    if (!m) {
        a.failure = RestReply::error(api_codes::kNotFound, QStringLiteral("meeting not found"));
    } else if (hostOnly && m->hostId != userId) {
        a.failure =
            RestReply::error(api_codes::kForbidden, QStringLiteral("only the host may do this"));
    } else if (present && !m->presentMember(userId)) {
        a.failure =
            RestReply::error(api_codes::kNotInMeeting, QStringLiteral("not in this meeting"));
    } else {
        a.meeting = m;
    }
    return a;
}

RestReply MeetingApi::list(const RestRequest& request) {
    // Pages count from 1; a missing, zero or negative page becomes 1. The page size is held
    // between 1 and kMaxPageSize.
    const int page = int(std::max<qint64>(1, request.queryInt("page").value_or(1)));
    const int pageSize = int(std::clamp<qint64>(
        request.queryInt("page_size").value_or(kDefaultPageSize), 1, kMaxPageSize));
    // Without a status, meetings in every state are listed.
    const std::optional<qint64> status = request.queryInt("status");
    QList<const Meeting*> matching;
    for (const Meeting* m : meetings_.meetings())
        if (!status || m->status == *status) matching.append(m);
    // Upcoming ones soonest first, the rest latest first.
    std::stable_sort(matching.begin(), matching.end(), [](const Meeting* a, const Meeting* b) {
        return a->status == meeting_status::kScheduled ? a->startAt < b->startAt
                                                       : a->startAt > b->startAt;
    });
    const MeetingJson json(context_.store);
    QJsonArray list;
    // Page 3 with a size of 20 starts at index 40. Widening before the multiplication keeps a
    // large page number from overflowing an int, and a page past the end gives an empty list.
    for (qsizetype i = qsizetype(page - 1) * pageSize;
         i < matching.size() && list.size() < pageSize; ++i)
        list.append(json.meeting(*matching[i]));
    // total counts all matches, not just this page, so a client can work out how many pages there
    // are.
    return RestReply::ok(QJsonObject{{"list", list}, {"total", int(matching.size())}});
}

RestReply MeetingApi::create(const RestRequest& request) {
    const auto body = request.jsonObject();
    if (!body) return invalid(QStringLiteral("invalid JSON body"));
    // A quick meeting comes with an empty title and is named after its host; a title of white
    // space only is a mistake.
    const QString given = body->value("title").toString();
    const User* host = context_.store.user(request.userId);
    // If the host's record is not found, an empty title stays empty and is refused below.
    const QString title = given.isEmpty() && host ? host->name + QStringLiteral("的快速会议")
                                                  : given.trimmed();
    const QDateTime startAt = parseTime(body->value("start_at"));
    // A missing or non-numeric type reads as 0, which the check below refuses.
    const int type = body->value("meeting_type").toInt();
    if (title.isEmpty()) return invalid(QStringLiteral("a title is needed"));
    if (!startAt.isValid()) return invalid(QStringLiteral("start_at is not an ISO 8601 time"));
    if (type != 1 && type != 2) return invalid(QStringLiteral("meeting_type must be 1 or 2"));
    Meeting m;
    m.title = title;
    m.code = newMeetingCode();
    m.hostId = request.userId;
    m.meetingType = type;
    m.startAt = startAt;
    // The end is optional, but a key that is present must hold a valid time: null is refused too,
    // and so is an end equal to the start.
    if (body->contains("end_at")) {
        m.endAt = parseTime(body->value("end_at"));
        if (!m.endAt.isValid() || m.endAt <= startAt)
            return invalid(QStringLiteral("end_at must be a time after start_at"));
    }
    // Only the number 1 switches this on; a JSON true reads as 0.
    m.recording = body->value("recording").toInt() == 1;
    const QString password = body->value("password").toString();
    // Every check lies above this line, so a refused request stores nothing. The chat needs the
    // meeting's id, so the meeting is added first and the conversation's id is written back into
    // the stored meeting, not into the moved-from local.
    Meeting& stored = meetings_.addMeeting(std::move(m), password);
    stored.chatConvId = context_.store
                            .addConversation(conversation_type::kMeetingChat, title, request.userId,
                                             {request.userId}, stored.id)
                            .id;
    return RestReply::ok(MeetingJson(context_.store).meeting(stored));
}

RestReply MeetingApi::rename(const RestRequest& request) {
    Access a = access(request.paramId("id"), request.userId, true);
    if (!a.meeting) return a.failure;
    const auto body = request.jsonObject();
    // An unreadable body ends up as an empty title and gets the same reply as a blank one.
    const QString title = body ? body->value("title").toString().trimmed() : QString();
    if (title.isEmpty()) return invalid(QStringLiteral("a title is needed"));
    a.meeting->title = title;
    // The broadcast carries the trimmed title, the same text that was stored.
    events_.broadcast(a.meeting->id, QStringLiteral("meeting.updated"), {{"title", title}});
    return RestReply::ok();
}

RestReply MeetingApi::invite(const RestRequest& request) {
    Access a = access(request.paramId("id"), request.userId, false);
    if (!a.meeting) return a.failure;
    if (a.meeting->isOver()) return RestReply::error(api_codes::kMeetingOver, "meeting is over");
    const auto body = request.jsonObject();
    if (!body || !body->value("user_ids").isArray())
        return invalid(QStringLiteral("user_ids must be a list"));
    // Ids are gathered first and applied only after the whole list has passed, so one unknown user
    // refuses the request without inviting the others.
    QList<qint64> ids;
    for (const QJsonValue& v : body->value("user_ids").toArray()) {
        if (!isWholeNumber(v) || !context_.store.user(qint64(v.toDouble())))
            return invalid(QStringLiteral("unknown user in user_ids"));
        ids.append(qint64(v.toDouble()));
    }
    // Testing before each append also drops repeats within the request: [5, 5] invites user 5
    // once.
    for (qint64 id : ids)
        if (!a.meeting->invitedUserIds.contains(id)) a.meeting->invitedUserIds.append(id);
    return RestReply::ok();
}

// Checks run from the meeting's state through the password to the free places, and nothing changes
// until all have passed. A user who is already present may call this again: the reply then carries
// a newly minted token, while the member's state stays and no second joined event goes out.
RestReply MeetingApi::join(const RestRequest& request) {
    Access a = access(request.paramId("id"), request.userId, false);
    if (!a.meeting) return a.failure;
    Meeting& m = *a.meeting;
    if (m.isOver()) return RestReply::error(api_codes::kMeetingOver, "meeting is over");
    const auto body = request.jsonObject();
    if (!body) return invalid(QStringLiteral("invalid JSON body"));
    if (!meetings_.checkPassword(m, body->value("password").toString()))
        return RestReply::error(api_codes::kMeetingWrongPassword,
                                QStringLiteral("wrong meeting password"));
    const User* user = context_.store.user(request.userId);
    MeetingMember* member = m.member(request.userId);
    // leave keeps the member's record and only clears present, so a record alone does not mean the
    // user is here.
    const bool wasPresent = member && member->present;
    // Someone already present takes no new place: with a limit of 2 and two people in, a third is
    // refused, but either of the two may join again.
    if (!wasPresent && m.presentIds().size() >= m.maxParticipants)
        return RestReply::error(api_codes::kMeetingFull, QStringLiteral("meeting is full"));

    // The first join starts the meeting; later ones leave actualStartAt alone.
    if (m.status == meeting_status::kScheduled) {
        m.status = meeting_status::kInProgress;
        m.actualStartAt = QDateTime::currentDateTimeUtc();
    }
    // Only a first-time member is given a role; one who comes back keeps the earlier role.
    if (!member) {
        // Counts everyone present who is not a viewer, the host included. With maxAudio at 2 and
        // the host and one speaker present, the next newcomer becomes a viewer. The host gets the
        // host role whatever the count.
        int speakers = 0;
        for (const MeetingMember& x : m.members)
            if (x.present && x.role != meeting_role::kViewer) ++speakers;
        MeetingMember fresh;
        fresh.userId = request.userId;
        fresh.role = request.userId == m.hostId ? meeting_role::kHost
                     : speakers < m.maxAudio    ? meeting_role::kSpeaker
                                                : meeting_role::kViewer;
        m.members.append(fresh);
        // Taken after the append, which may move the list's elements; a pointer into the list from
        // before would dangle.
        member = &m.members.last();
    }
    // Each real entry starts with microphone and camera off and no raised hand, whatever the state
    // was at the last leave.
    if (!wasPresent) {
        member->present = true;
        member->joinedAt = QDateTime::currentDateTimeUtc();
        member->micEnabled = false;
        member->camEnabled = false;
        member->handRaisedAt = QDateTime();
    }
    // Recreates the chat when the meeting's id leads to no conversation. The new chat holds only
    // the host, so the step below still has to add anyone else who joins.
    if (!context_.store.conversation(m.chatConvId))
        m.chatConvId = context_.store
                           .addConversation(conversation_type::kMeetingChat, m.title, m.hostId,
                                            {m.hostId}, m.id)
                           .id;
    // Looked up again because the id may have just changed. Those already in the chat, such as the
    // host or a returning member, are not added twice.
    if (Conversation* chat = context_.store.conversation(m.chatConvId);
        chat && !chat->member(request.userId)) {
        Member cm;
        cm.userId = request.userId;
        cm.joinedAt = QDateTime::currentDateTimeUtc();
        chat->members.append(cm);
    }

    const QString name = user ? user->name : QString();
    const QString room = QLatin1String(kMediaRoomPrefix) + QString::number(m.id);
    // Names the user within the media room by id: user 42 becomes "u-42". Display names may
    // repeat, so they cannot serve as the identity.
    const QString identity = QStringLiteral("u-") + QString::number(request.userId);
    // Sent after the member's state is set, and only for a real entry.
    if (!wasPresent) events_.participantJoined(m, *member);
    // Without an API key or secret the token is an empty string; the join itself still succeeds.
    return RestReply::ok(QJsonObject{
        {"livekit_url", context_.media.url},
        {"livekit_token", mintMediaToken(context_.media, room, identity, name)},
        {"meeting_id", m.id},
        {"title", m.title},
        {"code", m.code},
        {"host_id", m.hostId},
        {"meeting_type", m.meetingType},
        {"chat_conv_id", m.chatConvId},
        {"max_participants", m.maxParticipants},
        {"role", member->role},
        {"mic_enabled", member->micEnabled ? 1 : 0},
        {"cam_enabled", member->camEnabled ? 1 : 0},
        {"start_at", MeetingJson::wallTime(m.startAt)},
        {"actual_start_at", MeetingJson::instant(m.actualStartAt)},
    });
}

RestReply MeetingApi::participants(const RestRequest& request) {
    // The last argument demands that the caller be in the meeting, so outsiders cannot see who is
    // there.
    Access a = access(request.paramId("id"), request.userId, false, true);
    if (!a.meeting) return a.failure;
    const MeetingJson json(context_.store);
    QJsonArray list;
    // The list also keeps records of people who have left, hence the filter.
    for (const MeetingMember& member : a.meeting->members)
        if (member.present) list.append(json.participant(member));
    return RestReply::ok(list);
}

RestReply MeetingApi::leave(const RestRequest& request) {
    Access a = access(request.paramId("id"), request.userId, false, true);
    if (!a.meeting) return a.failure;
    // Needs no null test, because access has already required this user to be present.
    MeetingMember* member = a.meeting->presentMember(request.userId);
    // The record itself stays, so a later join finds the old role again.
    member->present = false;
    member->handRaisedAt = QDateTime();
    events_.participantLeft(a.meeting->id, request.userId);
    return RestReply::ok();
}

RestReply MeetingApi::forceEnd(const RestRequest& request) {
    Access a = access(request.paramId("id"), request.userId, true);
    if (!a.meeting) return a.failure;
    Meeting& m = *a.meeting;
    // Keeps a second call from overwriting the end time and announcing the end again.
    if (m.isOver()) return RestReply::error(api_codes::kMeetingOver, "meeting is over");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The recording is finished before its id is cleared, since the id is the only link from the
    // meeting to it. The same moment serves as the end of both.
    if (Recording* r = meetings_.recording(m.activeRecordingId)) RecordingApi::finish(*r, now);
    m.activeRecordingId = 0;
    m.status = meeting_status::kEnded;
    // A meeting ended before anyone joined gets its start set to its end, so it has a length of
    // zero rather than no start.
    if (!m.actualStartAt.isValid()) m.actualStartAt = now;
    m.actualEndAt = now;
    // Once no one is present, calls that require presence are refused by access. No
    // participantLeft is sent for these members; the single meetingEnded event stands for them
    // all.
    for (MeetingMember& member : m.members) member.present = false;
    events_.meetingEnded(m.id);
    return RestReply::ok();
}

RestReply MeetingApi::signins(const RestRequest& request) {
    Access a = access(request.paramId("id"), request.userId, true);
    if (!a.meeting) return a.failure;
    QJsonArray list;
    for (const Signin& s : a.meeting->signins) {
        // The user may no longer be found; the entry is still listed, with an empty name.
        const User* u = context_.store.user(s.userId);
        list.append(QJsonObject{{"user_id", s.userId},
                                {"user", QJsonObject{{"name", u ? u->name : QString()}}},
                                {"signed_at", MeetingJson::instant(s.signedAt)}});
    }
    return RestReply::ok(list);
}

RestReply MeetingApi::signin(const RestRequest& request) {
    Access a = access(request.paramId("id"), request.userId, false, true);
    if (!a.meeting) return a.failure;
    // One sign-in per user for the whole meeting: leaving and joining again does not allow
    // another.
    for (const Signin& s : a.meeting->signins)
        if (s.userId == request.userId)
            return RestReply::error(api_codes::kAlreadySignedIn,
                                    QStringLiteral("already signed in"));
    a.meeting->signins.append(Signin{request.userId, QDateTime::currentDateTimeUtc()});
    // Goes to the meeting as a whole and names the user, so a client can tell whose sign-in it
    // was.
    events_.broadcast(a.meeting->id, QStringLiteral("meeting.signin_ack"),
                      {{"user_id", request.userId}});
    return RestReply::ok();
}

RestReply MeetingApi::hlsUrl(const RestRequest& request) {
    Access a = access(request.paramId("id"), request.userId, false);
    if (!a.meeting) return a.failure;
    if (a.meeting->status != meeting_status::kInProgress)
        return RestReply::error(api_codes::kMeetingNotStarted,
                                QStringLiteral("meeting is not in progress"));
    // Built on the Host header, so the player uses the address by which the client reached this
    // server. The path must match the route of LiveStreamApi: meeting 12 gives
    // /live/12/index.m3u8.
    const QString url = QStringLiteral("http://") + QString::fromLatin1(request.header("Host")) +
                        QStringLiteral("/live/") + QString::number(a.meeting->id) +
                        QStringLiteral("/index.m3u8");
    return RestReply::ok(QJsonObject{{"hls_url", url}});
}

RestReply MeetingApi::startRecording(const RestRequest& request) {
    // The meeting's id is in the body rather than the path, so the body has to be read before
    // access can run.
    const auto body = request.jsonObject();
    if (!body || !isWholeNumber(body->value("meeting_id")))
        return invalid(QStringLiteral("meeting_id must be a number"));
    Access a = access(qint64(body->value("meeting_id").toDouble()), request.userId, true);
    if (!a.meeting) return a.failure;
    Meeting& m = *a.meeting;
    if (m.status != meeting_status::kInProgress)
        return RestReply::error(api_codes::kMeetingNotStarted,
                                QStringLiteral("meeting is not in progress"));
    // A non-zero id marks a running recording and limits a meeting to one at a time. It is set
    // below and cleared by stopRecording and forceEnd.
    if (m.activeRecordingId != 0)
        return RestReply::error(api_codes::kRecordingActive, QStringLiteral("already recording"));
    const Recording& r = meetings_.addRecording(m.id, request.userId);
    m.activeRecordingId = r.id;
    events_.broadcast(m.id, QStringLiteral("meeting.recording_started"), {{"recording_id", r.id}});
    return RestReply::ok(MeetingJson(context_.store).recording(r));
}

RestReply MeetingApi::stopRecording(const RestRequest& request) {
    // The path names the recording, not the meeting. The meeting is found through it, so that the
    // host check applies to the meeting the recording belongs to.
    Recording* r = meetings_.recording(request.paramId("id"));
    if (!r) return RestReply::error(api_codes::kNotFound, QStringLiteral("recording not found"));
    Access a = access(r->meetingId, request.userId, true);
    if (!a.meeting) return a.failure;
    // Without this, a late stop for an old recording would clear activeRecordingId, which may by
    // then name a newer one.
    if (r->status != recording_status::kRecording)
        return RestReply::error(api_codes::kInvalidParams, QStringLiteral("not recording"));
    RecordingApi::finish(*r, QDateTime::currentDateTimeUtc());
    a.meeting->activeRecordingId = 0;
    events_.broadcast(r->meetingId, QStringLiteral("meeting.recording_stopped"),
                      {{"recording_id", r->id}});
    return RestReply::ok(MeetingJson(context_.store).recording(*r));
}

RestReply MeetingApi::activeRecording(const RestRequest& request) {
    const std::optional<qint64> id = request.queryInt("meeting_id");
    if (!id) return invalid(QStringLiteral("meeting_id is needed"));
    Access a = access(*id, request.userId, false);
    if (!a.meeting) return a.failure;
    // With no recording running the id is 0, and the reply is "not found" rather than an empty
    // success.
    Recording* r = meetings_.recording(a.meeting->activeRecordingId);
    if (!r) return RestReply::error(api_codes::kNotFound, QStringLiteral("no active recording"));
    return RestReply::ok(MeetingJson(context_.store).recording(*r));
}

RestReply MeetingApi::cameraList(const RestRequest& request) {
    Access a = access(request.paramId("id"), request.userId, false);
    if (!a.meeting) return a.failure;
    QJsonArray list;
    // An id whose camera is no longer found is left out, so the list may be shorter than the
    // stored ids.
    for (qint64 channelId : a.meeting->cameraChannelIds)
        if (const CameraSource* c = meetings_.camera(channelId))
            list.append(MeetingJson::camera(*c));
    return RestReply::ok(list);
}

RestReply MeetingApi::addCameras(const RestRequest& request) {
    Access a = access(request.paramId("id"), request.userId, false);
    if (!a.meeting) return a.failure;
    const auto body = request.jsonObject();
    if (!body || !body->value("channel_ids").isArray())
        return invalid(QStringLiteral("channel_ids must be a list"));
    // Works in two steps like invite: one unknown channel refuses the whole list and leaves the
    // meeting as it was.
    QList<qint64> ids;
    for (const QJsonValue& v : body->value("channel_ids").toArray()) {
        if (!isWholeNumber(v) || !meetings_.camera(qint64(v.toDouble())))
            return invalid(QStringLiteral("unknown channel in channel_ids"));
        ids.append(qint64(v.toDouble()));
    }
    // Channels already attached, or repeated in the request, are added once.
    for (qint64 id : ids)
        if (!a.meeting->cameraChannelIds.contains(id)) a.meeting->cameraChannelIds.append(id);
    return RestReply::ok();
}

RestReply MeetingApi::registerLocal(const RestRequest& request) {
    const auto body = request.jsonObject();
    if (!body || !body->value("devices").isArray())
        return invalid(QStringLiteral("devices must be a list"));
    QJsonArray channels;
    for (const QJsonValue& v : body->value("devices").toArray()) {
        // An entry that is not an object becomes an empty one and is refused for lacking a
        // device_id.
        const QJsonObject d = v.toObject();
        const QString deviceId = d.value("device_id").toString();
        if (deviceId.isEmpty()) return invalid(QStringLiteral("a device needs a device_id"));
        // A device is known by its owner together with its device_id. Registering it again updates
        // the same camera, so its channel keeps its identity and no duplicate appears.
        CameraSource* c = meetings_.localCamera(request.userId, deviceId);
        if (!c) {
            CameraSource fresh;
            fresh.sourceType = camera_source_type::kLocalDevice;
            fresh.ownerUserId = request.userId;
            fresh.localDeviceId = deviceId;
            // Points at the stored camera, not at the local fresh, so the assignments below reach
            // the stored one.
            c = &meetings_.addCamera(fresh);
        }
        const QString label = d.value("device_label").toString();
        // The label is optional; without it the device_id serves as the name. Name and audio
        // device are overwritten each time, so a call without audio_device_id clears the earlier
        // one.
        c->name = label.isEmpty() ? deviceId : label;
        c->localAudioDeviceId = d.value("audio_device_id").toString();
        c->status = 1;
        // The reply has one channel per device, in the order of the request, so a client can match
        // them by position.
        channels.append(MeetingJson::channel(*c));
    }
    return RestReply::ok(channels);
}

}  // namespace testserver
