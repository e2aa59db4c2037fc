/*
 * Turns members' "meeting." frames into changes of the stored meeting and into pushes to the users
 * who follow it. A frame enters at handleFrame, and nearly all handlers first go through actor(),
 * which finds the meeting and the sender's place in it or answers with an error. They then change
 * the member record in MeetingStore if the action has one to change, and broadcast the result.
 * Recipients come from subscribers_, which onSubscribe fills and which leaving, ending or losing
 * the connection empties. The participant and meeting-ended pushes use the same broadcast path.
 */
#include "meeting_events.h"

#include "api_codes.h"
#include "meeting_json.h"
#include "ws_hub.h"

#include <QJsonArray>

#include <algorithm>

namespace testserver {

namespace {

// A missing or non-numeric id, such as the string "7", becomes 0. MeetingStore does not keep a
// meeting under 0, so the lookup that follows fails and the sender gets the usual error.
qint64 idOf(const QJsonObject& data, const char* key) {
    const QJsonValue v = data.value(QLatin1String(key));
    return v.isDouble() ? qint64(v.toDouble()) : 0;
}

}  // namespace

void MeetingEvents::handleFrame(qint64 userId, const QString& event, const QJsonObject& data) {
    if (!event.startsWith(QLatin1String("meeting."))) return;
    // The prefix is 8 characters long, so "meeting.mute" leaves "mute". The view borrows from
    // event and copies nothing. A name that matches no branch is ignored without an error.
    const QStringView name = QStringView(event).mid(8);
    if (name == u"subscribe")
        onSubscribe(userId, data);
    else if (name == u"unsubscribe")
        unsubscribe(idOf(data, "meeting_id"), userId);
    else if (name == u"mic_toggle")
        onToggle(userId, data, true);
    else if (name == u"cam_toggle")
        onToggle(userId, data, false);
    else if (name == u"hand_raise")
        onHand(userId, data, true);
    else if (name == u"hand_lower")
        onHand(userId, data, false);
    else if (name == u"hand_approve")
        onApprove(userId, data);
    else if (name == u"mute")
        onMute(userId, data);
    else if (name == u"kick")
        onKick(userId, data);
    else if (name == u"mute_all")
        onMuteAll(userId, data);
    else if (name == u"signin_start")
        onSigninStart(userId, data);
    else if (name == u"monitor_toggle")
        onMonitorToggle(userId, data);
    else if (name == u"speaking_heartbeat")
        onSpeaking(userId, data);
}

// The sets are taken by reference, since removing from a copy would leave the user subscribed.
// Presence in the meetings is not changed here.
void MeetingEvents::userGone(qint64 userId) {
    for (QSet<qint64>& users : subscribers_) users.remove(userId);
}

// The data is taken by value, so adding "meeting_id" does not reach the caller's object; a
// "meeting_id" already in it is overwritten. With subscribers 3, 7 and 9 and exceptUserId 7, the
// event goes to 3 and 9.
void MeetingEvents::broadcast(qint64 meetingId, const QString& event, QJsonObject data,
                              qint64 exceptUserId) {
    data.insert(QStringLiteral("meeting_id"), meetingId);
    QList<qint64> to = subscribers(meetingId);
    to.removeAll(exceptUserId);
    hub_.sendToUsers(to, event, data);
}

void MeetingEvents::pushToSubscribers(qint64 meetingId, const QString& event,
                                      const QJsonValue& data) {
    hub_.sendToUsers(subscribers(meetingId), event, data);
}

// QSet has no defined order, so the ids are sorted to make the recipient list the same on each
// run. An unknown meeting gives an empty list and adds no entry to the hash.
QList<qint64> MeetingEvents::subscribers(qint64 meetingId) const {
    QList<qint64> ids = subscribers_.value(meetingId).values();
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Uses find rather than operator[], which would create an empty set for a meeting nobody follows.
void MeetingEvents::unsubscribe(qint64 meetingId, qint64 userId) {
    auto it = subscribers_.find(meetingId);
    if (it != subscribers_.end()) it->remove(userId);
}

void MeetingEvents::unsubscribeAll(qint64 meetingId) {
    subscribers_.remove(meetingId);
}

// The user object is taken from the participant JSON, and its name and avatar are repeated at the
// top level. The microphone and camera flags are booleans here, while participant() writes them as
// 1 or 0. The joining member is left out of the recipients.
void MeetingEvents::participantJoined(const Meeting& meeting, const MeetingMember& member) {
    const QJsonObject p = MeetingJson(org_).participant(member);
    const QJsonObject user = p.value("user").toObject();
    broadcast(meeting.id, QStringLiteral("meeting.participant_joined"),
              QJsonObject{{"user_id", member.userId},
                          {"user", user},
                          {"name", user.value("name")},
                          {"avatar_url", user.value("avatar_url")},
                          {"role", member.role},
                          {"mic_enabled", member.micEnabled},
                          {"cam_enabled", member.camEnabled}},
              member.userId);
}

// Unsubscribing comes first, so the leaver does not get the push about itself. The member's
// present flag is not touched here; onKick clears it before calling.
void MeetingEvents::participantLeft(qint64 meetingId, qint64 userId) {
    unsubscribe(meetingId, userId);
    broadcast(meetingId, QStringLiteral("meeting.participant_left"), {{"user_id", userId}});
}

void MeetingEvents::meetingEnded(qint64 meetingId) {
    // The push must go out before the subscribers are dropped, or it would reach nobody.
    broadcast(meetingId, QStringLiteral("meeting.ended"));
    unsubscribeAll(meetingId);
}

void MeetingEvents::sendError(qint64 userId, int code, const QString& message) {
    hub_.sendToUser(userId, QStringLiteral("error"),
                    QJsonObject{{"code", code}, {"message", message}});
}

// An unknown meeting, a sender who is not present and a meeting not in progress all give the same
// error. The host check comes after these, so a host who has left cannot act either. The returned
// pointers refer to the stored records, so handlers change the meeting directly; member points
// into the members list and must not be kept across changes to that list.
std::optional<MeetingEvents::Actor> MeetingEvents::actor(qint64 userId, const QJsonObject& data,
                                                         bool hostOnly) {
    Meeting* meeting = meetings_.meeting(idOf(data, "meeting_id"));
    MeetingMember* member = meeting ? meeting->presentMember(userId) : nullptr;
    // A non-null member implies a non-null meeting, so the status is read only when there is a
    // meeting.
    if (!member || meeting->status != meeting_status::kInProgress) {
        sendError(userId, api_codes::kNotInMeeting, QStringLiteral("not in this meeting"));
        return std::nullopt;
    }
    if (hostOnly && meeting->hostId != userId) {
        sendError(userId, api_codes::kForbidden, QStringLiteral("only the host may do this"));
        return std::nullopt;
    }
    return Actor{meeting, member};
}

// Members who left or were kicked are still listed but do not count as targets. The error goes to
// the sender, not to the user named in the data.
MeetingMember* MeetingEvents::target(qint64 userId, Actor& actor, const QJsonObject& data) {
    MeetingMember* t = actor.meeting->presentMember(idOf(data, "user_id"));
    if (!t) sendError(userId, api_codes::kNotInMeeting, QStringLiteral("no such member"));
    return t;
}

void MeetingEvents::onSubscribe(qint64 userId, const QJsonObject& data) {
    auto a = actor(userId, data, false);
    // Subscribing twice has no further effect because the ids form a set. The first subscriber
    // creates the meeting's entry.
    if (a) subscribers_[a->meeting->id].insert(userId);
}

void MeetingEvents::onToggle(qint64 userId, const QJsonObject& data, bool mic) {
    auto a = actor(userId, data, false);
    if (!a) return;
    // A missing or non-boolean "enable" counts as false and switches the device off.
    const bool enable = data.value("enable").toBool();
    (mic ? a->member->micEnabled : a->member->camEnabled) = enable;
    // The new state is sent twice, as the boolean "enabled" and as 1 or 0 under the device's own
    // key. The sender gets the echo too if it is subscribed.
    broadcast(a->meeting->id,
              mic ? QStringLiteral("meeting.mic_changed") : QStringLiteral("meeting.cam_changed"),
              {{"user_id", userId},
               {"enabled", enable},
               {mic ? "mic_enabled" : "cam_enabled", enable ? 1 : 0}});
}

void MeetingEvents::onHand(qint64 userId, const QJsonObject& data, bool raise) {
    auto a = actor(userId, data, false);
    if (!a) return;
    if (!raise) {
        // An invalid time is what marks the hand as down. Raising a hand that is already up
        // replaces its time with the current one.
        a->member->handRaisedAt = QDateTime();
        broadcast(a->meeting->id, QStringLiteral("meeting.hand_lowered"), {{"user_id", userId}});
        return;
    }
    a->member->handRaisedAt = QDateTime::currentDateTimeUtc();
    const User* u = org_.user(userId);
    const QString name = u ? u->name : QString();
    broadcast(a->meeting->id, QStringLiteral("meeting.hand_raised"),
              {{"user_id", userId},
               {"user", QJsonObject{{"id", userId}, {"name", name}}},
               {"name", name},
               {"raised_at", MeetingJson::instant(a->member->handRaisedAt)}});
}

void MeetingEvents::onApprove(qint64 userId, const QJsonObject& data) {
    auto a = actor(userId, data, true);
    if (!a) return;
    MeetingMember* t = target(userId, *a, data);
    if (!t) return;
    // The hand goes down whether the request is approved or refused.
    t->handRaisedAt = QDateTime();
    // Without an "approve" field the request counts as approved; a refusal needs an explicit
    // false.
    if (!data.value("approve").toBool(true)) {
        broadcast(a->meeting->id, QStringLiteral("meeting.hand_lowered"), {{"user_id", t->userId}});
        return;
    }
    t->role = meeting_role::kSpeaker;
    broadcast(a->meeting->id, QStringLiteral("meeting.role_changed"),
              {{"user_id", t->userId}, {"new_role", t->role}});
}

void MeetingEvents::onMute(qint64 userId, const QJsonObject& data) {
    auto a = actor(userId, data, true);
    if (!a) return;
    MeetingMember* t = target(userId, *a, data);
    if (!t) return;
    // This sets the flag once and is no lasting block: the member can switch the microphone on
    // again through onToggle.
    t->micEnabled = false;
    broadcast(a->meeting->id, QStringLiteral("meeting.muted"), {{"user_id", t->userId}});
}

void MeetingEvents::onKick(qint64 userId, const QJsonObject& data) {
    auto a = actor(userId, data, true);
    if (!a) return;
    MeetingMember* t = target(userId, *a, data);
    if (!t) return;
    if (t->userId == userId)
        return sendError(userId, api_codes::kInvalidParams, QStringLiteral("cannot kick yourself"));
    // The record stays in the list with its role; clearing present is what makes actor() and
    // target() refuse this user from now on.
    t->present = false;
    t->handRaisedAt = QDateTime();
    const qint64 kicked = t->userId;
    // Sent directly, so it arrives even if the member never subscribed. The others learn of it
    // from participantLeft.
    hub_.sendToUser(kicked, QStringLiteral("meeting.kicked"),
                    QJsonObject{{"meeting_id", a->meeting->id}});
    participantLeft(a->meeting->id, kicked);
}

void MeetingEvents::onMuteAll(qint64 userId, const QJsonObject& data) {
    auto a = actor(userId, data, true);
    if (!a) return;
    // Absent members are muted as well. The host is recognised by hostId, not by role.
    for (MeetingMember& m : a->meeting->members)
        if (m.userId != a->meeting->hostId) m.micEnabled = false;
    broadcast(a->meeting->id, QStringLiteral("meeting.muted_all"));
}

void MeetingEvents::onSigninStart(qint64 userId, const QJsonObject& data) {
    auto a = actor(userId, data, true);
    if (a) broadcast(a->meeting->id, QStringLiteral("meeting.signin_request"));
}

void MeetingEvents::onMonitorToggle(qint64 userId, const QJsonObject& data) {
    auto a = actor(userId, data, false);
    if (!a) return;
    const qint64 channelId = idOf(data, "channel_id");
    if (data.value("enable").toBool()) {
        broadcast(a->meeting->id, QStringLiteral("meeting.monitor_enabled"),
                  {{"user_id", userId}, {"camera", data.value("camera")}});
    } else {
        // Switching off names the channel by id, 0 if none was sent, while switching on passes the
        // "camera" value along as received.
        broadcast(a->meeting->id, QStringLiteral("meeting.monitor_disabled"),
                  {{"user_id", userId}, {"channel_id", channelId}});
    }
}

// The list is rebuilt at each heartbeat. If user 5 was heard at 0 ms and user 8 sends at 2500 ms,
// both are listed; if user 8 sends again at 3500 ms, user 5 is past the 3000 ms window and drops
// out. The sender is at 0 ms and so is included.
void MeetingEvents::onSpeaking(qint64 userId, const QJsonObject& data) {
    auto a = actor(userId, data, false);
    if (!a) return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QHash<qint64, QDateTime>& heard = lastHeard_[a->meeting->id];
    heard.insert(userId, now);
    QJsonArray speaking;
    // The presence check drops members who left within the window. The order of the ids is not
    // defined, as they come from a QHash.
    for (auto it = heard.cbegin(); it != heard.cend(); ++it)
        if (it.value().msecsTo(now) <= kSpeakingWindowMs && a->meeting->presentMember(it.key()))
            speaking.append(it.key());
    broadcast(a->meeting->id, QStringLiteral("meeting.speaking"), {{"speaking_users", speaking}});
}

}  // namespace testserver
