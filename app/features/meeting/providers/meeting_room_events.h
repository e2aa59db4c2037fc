#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "features/meeting/providers/meeting_room_state.h"

namespace app {

// What the room must do besides taking the new state after an inbound meeting event.
struct MeetingEventEffects {
    bool cleanup = false;                 // the room is over: stop everything
    std::optional<int> ownRoleChanged{};  // the own role became this one
    bool stopSpeaking = false;            // the server turned the own microphone off
    bool muteLocalMic = false;            // turn the local microphone off in the media room
    bool startCountdown = false;          // the own downgrade countdown starts
    bool fetchSignins = false;            // the host reloads the sign-in list

    friend bool operator==(const MeetingEventEffects&, const MeetingEventEffects&) = default;
};

struct MeetingEventOutcome {
    std::optional<MeetingRoomState> state{};  // none: the event changes nothing
    MeetingEventEffects effects{};
};

// The meeting events the server pushes to the members of a meeting, as pure transitions of the
// room state.
//
// Filter: every event but "meeting.kicked" acts only when its "meeting_id" names this meeting;
// the id may come as a number or as a text holding the number, and a missing id means another
// meeting. "meeting.kicked" ends the room when its id names this meeting or when it carries none
// (the server sends it only to the removed member).
//
// A number key holding another JSON kind throws JsonFormatError: the socket drops the event and
// the state stays as it was.
class MeetingRoomEvents {
public:
    struct Context {
        qint64 meetingId = 0;
        QDateTime now{};
        quint64 handRaiseSerial = 0;  // for a new HandRaiseEvent
    };

    // The 21 events in the order the room registers them.
    static const QStringList& names();

    static MeetingEventOutcome apply(const QString& event, const QJsonObject& data,
                                     const MeetingRoomState& state, const Context& context);

    // Whether |data| names |meetingId| (number or decimal text).
    static bool namesMeeting(const QJsonObject& data, qint64 meetingId);
};

}  // namespace app
