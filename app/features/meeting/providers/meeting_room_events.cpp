/*
 * Turns one server event of a meeting into a new room state plus effects for the caller to carry
 * out. apply() finds the event's handler in a table by name, checks that the event belongs to this
 * meeting, and calls the handler with the current state. Handlers change nothing in place: they
 * copy the state with their changes and return it, or return an empty outcome when the event is to
 * be ignored. Malformed fields can throw JsonFormatError, which apply() lets through to its
 * caller.
 */
#include "features/meeting/providers/meeting_room_events.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <functional>

#include "core/i18n/i18n.h"
#include "features/meeting/models/recording_model.h"
#include "shared/models/json_fields.h"
#include "shared/models/json_format_error.h"

namespace app {

namespace {

using json_fields::readInt;
using json_fields::readText;

namespace event {
// These texts are matched exactly against the incoming event name. A name takes effect only
// through its entry in table().
constexpr auto kParticipantJoined = "meeting.participant_joined";
constexpr auto kParticipantLeft = "meeting.participant_left";
constexpr auto kHandRaised = "meeting.hand_raised";
constexpr auto kHandLowered = "meeting.hand_lowered";
constexpr auto kRoleChanged = "meeting.role_changed";
constexpr auto kMicChanged = "meeting.mic_changed";
constexpr auto kMuted = "meeting.muted";
constexpr auto kMutedAll = "meeting.muted_all";
constexpr auto kCamChanged = "meeting.cam_changed";
constexpr auto kCamClosed = "meeting.cam_closed";
constexpr auto kKicked = "meeting.kicked";
constexpr auto kSigninRequest = "meeting.signin_request";
constexpr auto kSigninAck = "meeting.signin_ack";
constexpr auto kSpeaking = "meeting.speaking";
constexpr auto kEnded = "meeting.ended";
constexpr auto kUpdated = "meeting.updated";
constexpr auto kRecordingStarted = "meeting.recording_started";
constexpr auto kRecordingStopped = "meeting.recording_stopped";
constexpr auto kDowngradeWarning = "meeting.downgrade_warning";
constexpr auto kMonitorEnabled = "meeting.monitor_enabled";
constexpr auto kMonitorDisabled = "meeting.monitor_disabled";
}  // namespace event

// Used when a downgrade warning carries no remaining_seconds.
constexpr int kDefaultDowngradeSeconds = 10;

const QString kMeetingId = QStringLiteral("meeting_id");
const QString kUserId = QStringLiteral("user_id");

// The meeting id of an event: a number, or a text that holds a whole number.
std::optional<qint64> meetingIdOf(const QJsonObject& data) {
    // The number 42 and the text " 42 " both give 42, while "42.5", "abc" and an empty text give
    // nothing, because toLongLong() accepts only a whole number. An event without a readable id
    // then matches no meeting.
    const QJsonValue value = data.value(kMeetingId);
    if (value.isDouble()) return qint64(std::trunc(value.toDouble()));
    if (value.isString()) {
        bool ok = false;
        const qint64 id = value.toString().trimmed().toLongLong(&ok);
        if (ok) return id;
    }
    return std::nullopt;
}

// A device flag of a member: a number as its integer, true as 1, anything else 0.
int memberFlag(const QJsonValue& value) {
    // The fraction is cut off, so 1.0 gives 1. The number isn't reduced to 0 or 1: a 2 stays 2.
    // Texts, null and a missing value end in the last line as 0.
    if (value.isDouble()) return int(std::trunc(value.toDouble()));
    return value.isBool() && value.toBool() ? 1 : 0;
}

// On when the value is true or the number 1; missing and null are off. Other kinds fail the event.
bool isOn(const QJsonObject& data, const QString& key) {
    const QJsonValue value = data.value(key);
    if (value.isUndefined() || value.isNull()) return false;
    if (value.isBool()) return value.toBool();
    // Numbers other than 1 are off, so 0 and 2 both give false. Only kinds such as a text or an
    // object reach the throw below, so "true" in quotes fails the event and isn't read as off.
    if (value.isDouble()) return qint64(std::trunc(value.toDouble())) == 1;
    throw JsonFormatError(key, QStringLiteral("a number or a boolean"));
}

// A member's id together with the object that holds their name and avatar, since these two stand
// in different places depending on the form of the event.
struct Member {
    qint64 userId = 0;
    QJsonObject source;
};

// The member an event is about: top-level "user_id" with data as the source, else the "user"
// object and its "id".
Member lookUpMember(const QJsonObject& data) {
    const QJsonValue userId = data.value(kUserId);
    // A top-level id wins even when a "user" object is there too. With user_id 7 and name "A" at
    // the top, the result is 7 and the whole data; with only user {id: 7, name: "A"}, it is 7 and
    // that inner object.
    if (!userId.isUndefined() && !userId.isNull()) return {readInt(data, kUserId), data};
    const QJsonObject user =
        json_fields::readObject(data, QStringLiteral("user")).value_or(QJsonObject{});
    return {readInt(user, QStringLiteral("id")), user};
}

// The pointer leads into the list that was passed in, so it holds only while that list lives
// unchanged; null means the member isn't listed.
const ParticipantModel* findListed(const QList<ParticipantModel>& list, qint64 userId) {
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const ParticipantModel& p) { return p.userId == userId; });
    return it == list.end() ? nullptr : &*it;
}

// Builds a new list in the same order with the changes applied to the matching member. An id that
// isn't listed gives an equal list: a change for an unknown member is dropped here, never added as
// a new row.
QList<ParticipantModel> updateMembers(const QList<ParticipantModel>& list, qint64 userId,
                                      const ParticipantChanges& changes) {
    QList<ParticipantModel> next;
    next.reserve(list.size());
    for (const ParticipantModel& p : list) {
        next.append(p.userId == userId ? p.copyWith(changes) : p);
    }
    return next;
}

// Removes each row with this id, so participantJoined() can append afterwards without leaving a
// duplicate. An id that isn't listed leaves the members as they were.
QList<ParticipantModel> withoutMember(const QList<ParticipantModel>& list, qint64 userId) {
    QList<ParticipantModel> next;
    for (const ParticipantModel& p : list) {
        if (p.userId != userId) next.append(p);
    }
    return next;
}

using Handler = std::function<MeetingEventOutcome(const QJsonObject&, const MeetingRoomState&,
                                                  const MeetingRoomEvents::Context&)>;

// The common way out for a handler that changes the state. A handler that ignores its event
// returns {} instead, which carries neither a new state nor effects.
MeetingEventOutcome changed(const MeetingRoomState& state, const MeetingRoomState::Changes& c,
                            MeetingEventEffects effects = {}) {
    return {state.copyWith(c), effects};
}

// Adds the member, or replaces their row if they are already listed, as after a second join. The
// new row goes to the end of the list and is built afresh, so a raised hand from the old row isn't
// carried over.
MeetingEventOutcome participantJoined(const QJsonObject& data, const MeetingRoomState& s,
                                      const MeetingRoomEvents::Context& ctx) {
    const Member member = lookUpMember(data);
    ParticipantModel p;
    p.userId = member.userId;
    p.name = readText(member.source, QStringLiteral("name"));
    p.avatarUrl = readText(member.source, QStringLiteral("avatar_url"));
    // The event may leave out the name or avatar. The listed values must be read before the old
    // row is dropped from the new list, or a repeated join would blank them.
    if (const ParticipantModel* listed = findListed(s.participants, member.userId)) {
        if (p.name.isEmpty()) p.name = listed->name;
        if (p.avatarUrl.isEmpty()) p.avatarUrl = listed->avatarUrl;
    }
    // Role and device flags come from the top level of the event even when the member was found in
    // the "user" object. Without a role the member counts as a viewer.
    p.role = int(readInt(data, QStringLiteral("role"), meeting_role::kViewer));
    p.micEnabled = memberFlag(data.value(QStringLiteral("mic_enabled")));
    p.camEnabled = memberFlag(data.value(QStringLiteral("cam_enabled")));
    p.joinedAt = ctx.now;
    QList<ParticipantModel> list = withoutMember(s.participants, member.userId);
    list.append(p);
    return changed(s, {.participants = list});
}

MeetingEventOutcome participantLeft(const QJsonObject& data, const MeetingRoomState& s,
                                    const MeetingRoomEvents::Context&) {
    return changed(s, {.participants = withoutMember(s.participants, readInt(data, kUserId))});
}

MeetingEventOutcome handRaised(const QJsonObject& data, const MeetingRoomState& s,
                               const MeetingRoomEvents::Context& ctx) {
    const Member member = lookUpMember(data);
    QString name = readText(member.source, QStringLiteral("name"));
    // When raised_at is missing or parseTime() can't read it, the time of the context stands in,
    // so the hand still counts as raised.
    const QDateTime at =
        RecordingModel::parseTime(data.value(QStringLiteral("raised_at"))).value_or(ctx.now);
    // The name is needed only for the notice about another member's hand, and it stays empty if
    // the member isn't listed either.
    if (name.isEmpty()) {
        if (const ParticipantModel* listed = findListed(s.participants, member.userId)) {
            name = listed->name;
        }
    }
    MeetingRoomState::Changes c{
        .participants = updateMembers(s.participants, member.userId, {.handRaisedAt = at})};
    // This member's own raise sets their button state and makes no notice. Someone else's raise is
    // recorded with the context's serial, which tells two raises of the same member apart as long
    // as the caller advances it.
    if (member.userId == s.myUserId) {
        c.handRaised = true;
    } else {
        c.lastHandRaised = HandRaiseEvent{.name = name, .serial = ctx.handRaiseSerial};
    }
    return changed(s, c);
}

MeetingEventOutcome handLowered(const QJsonObject& data, const MeetingRoomState& s,
                                const MeetingRoomEvents::Context&) {
    const qint64 userId = readInt(data, kUserId);
    MeetingRoomState::Changes c{
        .participants = updateMembers(s.participants, userId, {.clearHandRaised = true})};
    // The own flag follows only an event about this member; lowering someone else's hand leaves it
    // alone.
    if (userId == s.myUserId) c.handRaised = false;
    return changed(s, c);
}

MeetingEventOutcome roleChanged(const QJsonObject& data, const MeetingRoomState& s,
                                const MeetingRoomEvents::Context&) {
    const qint64 userId = readInt(data, kUserId);
    // A role change without new_role falls back to viewer, as a join without a role does.
    const int role = int(readInt(data, QStringLiteral("new_role"), meeting_role::kViewer));
    MeetingRoomState::Changes c{.participants =
                                    updateMembers(s.participants, userId, {.role = role})};
    MeetingEventEffects effects;
    // A change of the own role goes into the state and also out as an effect, so that the caller
    // can act on the new role beyond storing it.
    if (userId == s.myUserId) {
        c.myRole = role;
        effects.ownRoleChanged = role;
    }
    return changed(s, c, effects);
}

MeetingEventOutcome micChanged(const QJsonObject& data, const MeetingRoomState& s,
                               const MeetingRoomEvents::Context&) {
    const qint64 userId = readInt(data, kUserId);
    // Either key can switch the microphone on: enabled false with mic_enabled 1 gives on. If
    // enabled is already on, mic_enabled isn't looked at, so a wrong type there doesn't fail the
    // event.
    const bool on =
        isOn(data, QStringLiteral("enabled")) || isOn(data, QStringLiteral("mic_enabled"));
    MeetingRoomState::Changes c{
        .participants = updateMembers(s.participants, userId, {.micEnabled = on ? 1 : 0})};
    MeetingEventEffects effects;
    if (userId == s.myUserId) {
        c.micEnabled = on;
        // Going off ends what depends on an open microphone: the downgrade countdown, the speaking
        // state and the local capture. Going on only updates the state and the list; no effect is
        // returned for it.
        if (!on) {
            c.clearDowngradeRemaining = true;
            effects.stopSpeaking = true;
            effects.muteLocalMic = true;
        }
    }
    return changed(s, c, effects);
}

// Carries no on/off value, so the event itself means off. The local microphone is muted only when
// the event is about this member; otherwise just the list row changes.
MeetingEventOutcome muted(const QJsonObject& data, const MeetingRoomState& s,
                          const MeetingRoomEvents::Context&) {
    const qint64 userId = readInt(data, kUserId);
    MeetingRoomState::Changes c{.participants =
                                    updateMembers(s.participants, userId, {.micEnabled = 0})};
    MeetingEventEffects effects;
    if (userId == s.myUserId) {
        c.micEnabled = false;
        effects.muteLocalMic = true;
    }
    return changed(s, c, effects);
}

MeetingEventOutcome mutedAll(const QJsonObject&, const MeetingRoomState& s,
                             const MeetingRoomEvents::Context&) {
    // The server mutes every member but the host: the host's microphone and button stay as they
    // are, and anyone else's microphone goes off for real, as its button then shows.
    if (s.isHost()) return changed(s, {.mutedAll = true});
    // Besides the flag for the room, only this member's own row is switched off. The rows of the
    // other members are left as they are by this event.
    return changed(s,
                   {.participants = updateMembers(s.participants, s.myUserId, {.micEnabled = 0}),
                    .micEnabled = false,
                    .mutedAll = true},
                   {.muteLocalMic = true});
}

MeetingEventOutcome camChanged(const QJsonObject& data, const MeetingRoomState& s,
                               const MeetingRoomEvents::Context&) {
    const qint64 userId = readInt(data, kUserId);
    // Read like the microphone event: enabled or cam_enabled can each switch the camera on, and
    // both must be off or missing for it to count as off.
    const bool on =
        isOn(data, QStringLiteral("enabled")) || isOn(data, QStringLiteral("cam_enabled"));
    MeetingRoomState::Changes c{
        .participants = updateMembers(s.participants, userId, {.camEnabled = on ? 1 : 0})};
    if (userId == s.myUserId) c.camEnabled = on;
    return changed(s, c);
}

// The data isn't read at all: the event is taken to be about this member, so both the own row and
// the own camera flag go off together.
MeetingEventOutcome camClosed(const QJsonObject&, const MeetingRoomState& s,
                              const MeetingRoomEvents::Context&) {
    return changed(s, {.participants = updateMembers(s.participants, s.myUserId, {.camEnabled = 0}),
                       .camEnabled = false});
}

// Ends the room like ended() does, but with an error text in place of the remoteEnded flag, so the
// state tells a removal from a meeting that is over for everyone. The cleanup effect leaves the
// teardown to the caller.
MeetingEventOutcome kicked(const QJsonObject&, const MeetingRoomState& s,
                           const MeetingRoomEvents::Context&) {
    return changed(s,
                   {.status = RoomStatus::ended, .error = tr(QStringLiteral("meeting.kickedOut"))},
                   {.cleanup = true});
}

MeetingEventOutcome signinRequest(const QJsonObject&, const MeetingRoomState& s,
                                  const MeetingRoomEvents::Context&) {
    // Once signed in, a repeated request must not bring the prompt back.
    if (s.signedIn) return {};
    return changed(s, {.showSigninPrompt = true});
}

MeetingEventOutcome signinAck(const QJsonObject& data, const MeetingRoomState& s,
                              const MeetingRoomEvents::Context&) {
    const QJsonValue userId = data.value(kUserId);
    // An acknowledgement without a user_id is never taken as this member's own, so it can't mark
    // them as signed in by mistake.
    const bool present = !userId.isUndefined() && !userId.isNull();
    const bool own = present && readInt(data, kUserId) == s.myUserId;
    MeetingEventOutcome outcome;
    if (own) outcome.state = s.copyWith({.signedIn = true, .showSigninPrompt = false});
    // This is set whether or not the acknowledgement is the host's own, as the host's list of
    // sign-ins may have changed either way. For another member's acknowledgement the outcome
    // carries no new state, only this effect.
    outcome.effects.fetchSignins = s.isHost();
    return outcome;
}

MeetingEventOutcome speaking(const QJsonObject& data, const MeetingRoomState& s,
                             const MeetingRoomEvents::Context&) {
    const QString key = QStringLiteral("speaking_users");
    QList<qint64> ids;
    // The event holds the complete list of speakers and replaces the old one, so an empty array
    // clears it. For example, [3, null, 5.0] gives 3, 0, 5, while a text among them fails the
    // whole event and the old list stays.
    for (const QJsonValue& v : json_fields::readArray(data, key)) {
        if (v.isNull()) {
            ids.append(0);
        } else if (v.isDouble()) {
            ids.append(qint64(std::trunc(v.toDouble())));
        } else {
            throw JsonFormatError(key, QStringLiteral("a list of numbers"));
        }
    }
    return changed(s, {.speakingUserIds = ids});
}

MeetingEventOutcome ended(const QJsonObject&, const MeetingRoomState& s,
                          const MeetingRoomEvents::Context&) {
    return changed(s, {.status = RoomStatus::ended, .remoteEnded = true}, {.cleanup = true});
}

MeetingEventOutcome updated(const QJsonObject& data, const MeetingRoomState& s,
                            const MeetingRoomEvents::Context&) {
    const QString title = readText(data, QStringLiteral("title"));
    // Only a title that differs from the current one makes a new state. An empty title is ignored
    // and doesn't blank the shown one, and before the meeting is loaded there is nothing to
    // rename.
    if (title.isEmpty() || !s.meeting || s.meeting->title == title) return {};
    // The title is set on a copy, because the passed state is const and must stay as it was for
    // the caller.
    MeetingModel meeting = *s.meeting;
    meeting.title = title;
    return changed(s, {.meeting = meeting});
}

MeetingEventOutcome recordingStarted(const QJsonObject&, const MeetingRoomState& s,
                                     const MeetingRoomEvents::Context&) {
    return changed(s, {.isRecording = true});
}

MeetingEventOutcome recordingStopped(const QJsonObject&, const MeetingRoomState& s,
                                     const MeetingRoomEvents::Context&) {
    return changed(s, {.isRecording = false});
}

MeetingEventOutcome downgradeWarning(const QJsonObject& data, const MeetingRoomState& s,
                                     const MeetingRoomEvents::Context&) {
    const qint64 userId = readInt(data, kUserId);
    const int remaining =
        int(readInt(data, QStringLiteral("remaining_seconds"), kDefaultDowngradeSeconds));
    // Warnings about other members are dropped. For this member, an event without
    // remaining_seconds stores 10 and asks the caller to start the countdown, which micChanged()
    // clears again when the microphone goes off.
    if (userId != s.myUserId) return {};
    return changed(s, {.downgradeRemaining = remaining}, {.startCountdown = true});
}

// A source another member shows, as far as it can be trusted: every field of its type, a channel
// id, and a play address of a streaming scheme (none only for a capture device, which plays from
// the media room). Anything else is dropped.
std::optional<CameraPlayItem> checkedPeerCamera(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject camera = value.toObject();
    static const char* const kTexts[] = {"name", "location", "play_url", "local_device_id",
                                         "local_audio_device_id"};
    static const char* const kNumbers[] = {"channel_id", "status", "expires_in", "source_type",
                                           "owner_user_id"};
    // Missing and null fields pass, and only a wrong type drops the source. This runs before
    // fromJson(), so a value of the wrong kind is turned away here and isn't left to the model's
    // own reading.
    for (const char* key : kTexts) {
        const QJsonValue v = camera.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isNull() && !v.isString()) return std::nullopt;
    }
    for (const char* key : kNumbers) {
        const QJsonValue v = camera.value(QLatin1String(key));
        if (!v.isUndefined() && !v.isNull() && !v.isDouble()) return std::nullopt;
    }
    CameraPlayItem item;
    // Whatever the model throws drops just this source. Without the catch, one bad camera from
    // another member would surface as a failure of the event.
    try {
        item = CameraPlayItem::fromJson(camera);
    } catch (...) {
        return std::nullopt;
    }
    // The channel id is what monitorEnabled() and monitorDisabled() match sources by, so an entry
    // without a positive one is refused.
    if (item.channelId <= 0) return std::nullopt;
    if (item.playUrl.isEmpty()) {
        // A capture device is received as a track of the media room and needs no address; for the
        // other source types an empty address leaves nothing to play.
        if (item.sourceType != camera_source_type::kLocalDevice) return std::nullopt;
        return item;
    }
    static const QStringList kPlaySchemes{QStringLiteral("rtsp"), QStringLiteral("rtsps"),
                                          QStringLiteral("srt"), QStringLiteral("http"),
                                          QStringLiteral("https")};
    const QUrl url(item.playUrl, QUrl::StrictMode);
    // All three checks must hold. A file: address fails on its scheme, and one with a permitted
    // scheme but no host fails on the host.
    if (!url.isValid() || url.host().isEmpty() || !kPlaySchemes.contains(url.scheme().toLower()))
        return std::nullopt;
    return item;
}

MeetingEventOutcome monitorEnabled(const QJsonObject& data, const MeetingRoomState& s,
                                   const MeetingRoomEvents::Context&) {
    // This member's own sources are not taken from events, so the echo of an own start can't add
    // an entry here.
    if (readInt(data, kUserId) == s.myUserId) return {};
    const std::optional<CameraPlayItem> checked =
        checkedPeerCamera(data.value(QStringLiteral("camera")));
    if (!checked) return {};
    const CameraPlayItem& item = *checked;
    // The channel id must stay unique in the list. A second event for a listed channel is ignored,
    // even with a different play address, and the first entry stays.
    const bool listed =
        std::any_of(s.activeCameras.begin(), s.activeCameras.end(),
                    [&](const CameraPlayItem& c) { return c.channelId == item.channelId; });
    if (listed) return {};
    QList<CameraPlayItem> cameras = s.activeCameras;
    cameras.append(item);
    return changed(s, {.activeCameras = cameras});
}

MeetingEventOutcome monitorDisabled(const QJsonObject& data, const MeetingRoomState& s,
                                    const MeetingRoomEvents::Context&) {
    // As with monitorEnabled(), the own sources are left alone, so the echo of an own stop removes
    // nothing.
    if (readInt(data, kUserId) == s.myUserId) return {};
    // The id must be a number here; a missing one or a text leaves the list untouched, so a
    // malformed event can't remove a source.
    if (!data.value(QStringLiteral("channel_id")).isDouble()) return {};
    const qint64 channelId = readInt(data, QStringLiteral("channel_id"));
    QList<CameraPlayItem> cameras;
    // The rest keep their order, and a channel that isn't listed gives back the same sources.
    for (const CameraPlayItem& c : s.activeCameras) {
        if (c.channelId != channelId) cameras.append(c);
    }
    return changed(s, {.activeCameras = cameras});
}

struct Entry {
    const char* name;
    Handler handler;
};

// The one place that ties names to handlers; names() and apply() both read it, so a new event
// needs its constant, its handler and an entry here. Being a local static, it is built on first
// use, and the references returned stay valid for the run.
const std::vector<Entry>& table() {
    static const std::vector<Entry> entries = {
        {event::kParticipantJoined, participantJoined},
        {event::kParticipantLeft, participantLeft},
        {event::kHandRaised, handRaised},
        {event::kHandLowered, handLowered},
        {event::kRoleChanged, roleChanged},
        {event::kMicChanged, micChanged},
        {event::kMuted, muted},
        {event::kMutedAll, mutedAll},
        {event::kCamChanged, camChanged},
        {event::kCamClosed, camClosed},
        {event::kKicked, kicked},
        {event::kSigninRequest, signinRequest},
        {event::kSigninAck, signinAck},
        {event::kSpeaking, speaking},
        {event::kEnded, ended},
        {event::kUpdated, updated},
        {event::kRecordingStarted, recordingStarted},
        {event::kRecordingStopped, recordingStopped},
        {event::kDowngradeWarning, downgradeWarning},
        {event::kMonitorEnabled, monitorEnabled},
        {event::kMonitorDisabled, monitorDisabled},
    };
    return entries;
}

}  // namespace

// Derived from the table, in its order, so a caller that subscribes by this list gets exactly the
// events apply() can handle. Built once.
const QStringList& MeetingRoomEvents::names() {
    static const QStringList list = [] {
        QStringList names;
        for (const Entry& e : table()) names.append(QLatin1String(e.name));
        return names;
    }();
    return list;
}

// False when the event has no readable meeting id, so such an event counts as foreign. With
// meetingId 42, both 42 and "42" match.
bool MeetingRoomEvents::namesMeeting(const QJsonObject& data, qint64 meetingId) {
    const std::optional<qint64> id = meetingIdOf(data);
    return id && *id == meetingId;
}

// The meeting check comes before the handler runs, so an event of another meeting can't touch the
// state or fail on its fields.
MeetingEventOutcome MeetingRoomEvents::apply(const QString& name, const QJsonObject& data,
                                             const MeetingRoomState& state,
                                             const Context& context) {
    for (const Entry& e : table()) {
        if (name != QLatin1String(e.name)) continue;
        if (name == QLatin1String(event::kKicked)) {
            // Removal names no meeting on the wire; one that names another meeting is not ours.
            const QJsonValue id = data.value(kMeetingId);
            // An id that is present but unreadable, such as "abc", also drops the removal, since
            // it matches no meeting; only a missing or null id is let through.
            if (!id.isUndefined() && !id.isNull() && !namesMeeting(data, context.meetingId))
                return {};
        } else if (!namesMeeting(data, context.meetingId)) {
            return {};
        }
        return e.handler(data, state, context);
    }
    // An unknown name isn't an error: it gives the same empty outcome as an ignored event.
    return {};
}

}  // namespace app
