#pragma once

#include "meeting_store.h"
#include "org_store.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>

namespace testserver {

class WsHub;

// The meetings' real-time side: who follows which meeting ("meeting.subscribe" and
// "meeting.unsubscribe"), the members' actions echoed as their server events, and the pushes that
// follow REST changes. Only present members may subscribe or act; host actions need the host.
// Every push carries "meeting_id" and goes to the meeting's subscribers.
class MeetingEvents {
public:
    // A member counts as speaking this long after its last "meeting.speaking_heartbeat".
    static constexpr qint64 kSpeakingWindowMs = 3000;

    MeetingEvents(OrgStore& org, MeetingStore& meetings, WsHub& hub)
        : org_(org), meetings_(meetings), hub_(hub) {}

    void handleFrame(qint64 userId, const QString& event, const QJsonObject& data);
    // A user with no connection left follows nothing; the client subscribes again on reconnect.
    void userGone(qint64 userId);

    // |data| with "meeting_id" added, to the subscribers (but |exceptUserId|).
    void broadcast(qint64 meetingId, const QString& event, QJsonObject data = {},
                   qint64 exceptUserId = 0);
    // Any event with |data| exactly as given, to the subscribers (a test hook).
    void pushToSubscribers(qint64 meetingId, const QString& event, const QJsonValue& data);
    QList<qint64> subscribers(qint64 meetingId) const;
    void unsubscribe(qint64 meetingId, qint64 userId);
    void unsubscribeAll(qint64 meetingId);

    // Pushes that follow REST changes.
    void participantJoined(const Meeting& meeting, const MeetingMember& member);
    void participantLeft(qint64 meetingId, qint64 userId);
    void meetingEnded(qint64 meetingId);  // then nobody follows it any more

private:
    struct Actor {
        Meeting* meeting = nullptr;
        MeetingMember* member = nullptr;
    };
    // The meeting of "meeting_id" and the sender's presence in it; an "error" event otherwise.
    std::optional<Actor> actor(qint64 userId, const QJsonObject& data, bool hostOnly);
    MeetingMember* target(qint64 userId, Actor& actor, const QJsonObject& data);
    void sendError(qint64 userId, int code, const QString& message);

    void onSubscribe(qint64 userId, const QJsonObject& data);
    void onToggle(qint64 userId, const QJsonObject& data, bool mic);
    void onHand(qint64 userId, const QJsonObject& data, bool raise);
    void onApprove(qint64 userId, const QJsonObject& data);
    void onMute(qint64 userId, const QJsonObject& data);
    void onKick(qint64 userId, const QJsonObject& data);
    void onMuteAll(qint64 userId, const QJsonObject& data);
    void onSigninStart(qint64 userId, const QJsonObject& data);
    void onMonitorToggle(qint64 userId, const QJsonObject& data);
    void onSpeaking(qint64 userId, const QJsonObject& data);

    OrgStore& org_;
    MeetingStore& meetings_;
    WsHub& hub_;
    QHash<qint64, QSet<qint64>> subscribers_;            // meeting id -> user ids
    QHash<qint64, QHash<qint64, QDateTime>> lastHeard_;  // meeting id -> user id -> heartbeat
};

}  // namespace testserver
