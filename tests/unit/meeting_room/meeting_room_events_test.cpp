/*
 * Feeds server events one at a time to MeetingRoomEvents::apply and checks the outcome it returns:
 * a new state, or none when nothing changes, and the effects left to the caller. Each table row
 * starts from a fresh base(), may adjust it, turns its text into JSON with json() and compares
 * both halves of the outcome. No socket or clock takes part, since the meeting id, the time and
 * the hand serial are passed in. Two tests outside the table cover the registered names and the
 * JsonFormatError thrown for a key of the wrong type.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <functional>

#include "features/meeting/providers/meeting_room_events.h"
#include "shared/models/json_format_error.h"
#include "tests/support/placeholder_texts.h"

namespace app::testing {
namespace {

constexpr qint64 kMeeting = 7;
constexpr qint64 kMe = 1;
constexpr qint64 kOther = 2;
const QDateTime kNow(QDate(2024, 3, 5), QTime(10, 30));

// The avatar path is built from the id, for example /a/2.png for user 2; a later row checks that
// an empty avatar in an event leaves it in place.
ParticipantModel person(qint64 id, const QString& name, int role = meeting_role::kViewer) {
    ParticipantModel p;
    p.userId = id;
    p.name = name;
    p.avatarUrl = QStringLiteral("/a/%1.png").arg(id);
    p.role = role;
    return p;
}

// Me (speaker, mic and camera on) and Other (viewer), in a meeting hosted by user 9.
MeetingRoomState base() {
    MeetingRoomState s;
    s.status = RoomStatus::connected;
    s.myUserId = kMe;
    s.myRole = meeting_role::kSpeaker;
    s.micEnabled = true;
    s.camEnabled = true;
    MeetingModel m;
    m.id = kMeeting;
    m.title = QStringLiteral("Weekly");
    // User 9 is not among the participants, so nobody listed is the host. Rows about the host set
    // hostId to kMe first.
    m.hostId = 9;
    s.meeting = m;
    ParticipantModel me = person(kMe, QStringLiteral("Me"), meeting_role::kSpeaker);
    // The own microphone and camera are held twice, in the state's own fields and in the own list
    // entry; rows about the own devices check both.
    me.micEnabled = 1;
    me.camEnabled = 1;
    s.participants = {me, person(kOther, QStringLiteral("Other"))};
    // Present from the start, so that a row also shows that its event leaves a pending toast
    // alone.
    s.error = QStringLiteral("a toast");
    return s;
}

// Adds meeting_id 7 only when the key is absent: "{}" becomes an event of this meeting, while an
// explicit null stays null. That is how rows test an event without an id.
QJsonObject json(const char* text) {
    QJsonObject o = QJsonDocument::fromJson(QByteArray(text)).object();
    if (!o.contains(QStringLiteral("meeting_id"))) o.insert(QStringLiteral("meeting_id"), kMeeting);
    return o;
}

// Returns a reference into s, so s has to outlive it. For an id that is not listed the test is
// marked as failed and a static empty member is returned, so the reference stays valid and the
// remaining checks still run.
const ParticipantModel& at(const MeetingRoomState& s, qint64 id) {
    for (const ParticipantModel& p : s.participants) {
        if (p.userId == id) return p;
    }
    static const ParticipantModel none;
    ADD_FAILURE() << "member " << id << " not listed";
    return none;
}

QList<qint64> ids(const MeetingRoomState& s) {
    QList<qint64> list;
    for (const ParticipantModel& p : s.participants) list.append(p.userId);
    return list;
}

// Has no play address. That is enough here because the item is put straight into the state and
// does not pass the checks of monitor_enabled.
CameraPlayItem camera(qint64 channel) {
    CameraPlayItem c;
    c.channelId = channel;
    c.name = QStringLiteral("cam %1").arg(channel);
    return c;
}

struct Case {
    const char* name;
    const char* event;
    const char* data;  // meeting_id 7 is added unless given
    std::function<void(MeetingRoomState&)> before = {};
    // Checks the new state; empty: the event changes nothing.
    std::function<void(const MeetingRoomState&)> expect = {};
    // Compared in every row, so leaving it out demands that the event has no effects.
    MeetingEventEffects effects = {};
};

class MeetingRoomEventsTest : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        testing_support::installPlaceholderTexts(
            QJsonObject{{"meeting.kickedOut", "<kicked out>"}});
    }
};

TEST_P(MeetingRoomEventsTest, MovesTheState) {
    const Case& c = GetParam();
    MeetingRoomState s = base();
    if (c.before) c.before(s);
    // The context carries what does not come from the event: kNow must come back as a joining or
    // hand time, and 4 as the serial of an announced hand.
    const MeetingEventOutcome out =
        MeetingRoomEvents::apply(QLatin1String(c.event), json(c.data), s,
                                 {.meetingId = kMeeting, .now = kNow, .handRaiseSerial = 4});
    // A row without expect wants no state at all, which is stricter than a state equal to the old
    // one.
    if (c.expect) {
        ASSERT_TRUE(out.state) << c.name;
        c.expect(*out.state);
        if (std::string(c.event) != "meeting.kicked") {
            EXPECT_EQ(out.state->error, QStringLiteral("a toast")) << "a pending toast stays";
        }
    } else {
        EXPECT_FALSE(out.state) << c.name;
    }
    EXPECT_EQ(out.effects, c.effects) << c.name;
}

// A row that ends early leaves expect and effects empty and so wants neither a new state nor an
// effect, as for a kick from meeting 8.
const Case kCases[] = {
    // 1 participant_joined
    {"joined: a new member is appended with number flags",
     "meeting.participant_joined",
     R"({"user_id": 3, "name": "Neo", "avatar_url": "/n.png", "role": 2, "mic_enabled": 1.0, "cam_enabled": 0})",
     {},
     [](const MeetingRoomState& s) {
         // User 3 goes behind 1 and 2. Flags arrive as numbers, where 1.0 counts as 1, and as no
         // time is sent, joinedAt is the passed-in kNow.
         EXPECT_EQ(ids(s), (QList<qint64>{kMe, kOther, 3}));
         const ParticipantModel& p = at(s, 3);
         EXPECT_EQ(p.name, QStringLiteral("Neo"));
         EXPECT_EQ(p.role, 2);
         EXPECT_EQ(p.micEnabled, 1);
         EXPECT_EQ(p.camEnabled, 0);
         EXPECT_EQ(p.joinedAt, kNow);
         EXPECT_FALSE(p.handRaisedAt);
     }},
    {"joined: boolean flags and the default role",
     "meeting.participant_joined",
     R"({"user_id": 3, "mic_enabled": true, "cam_enabled": false})",
     {},
     [](const MeetingRoomState& s) {
         // Booleans become the same 1 and 0 that number flags give, and a missing role is read as
         // viewer.
         EXPECT_EQ(at(s, 3).micEnabled, 1);
         EXPECT_EQ(at(s, 3).camEnabled, 0);
         EXPECT_EQ(at(s, 3).role, meeting_role::kViewer);
     }},
    {"joined: nested user with empty name keeps the listed name and moves to the end",
     "meeting.participant_joined",
     R"({"user": {"id": 2, "name": "", "avatar_url": ""}})",
     {},
     [](const MeetingRoomState& s) {
         EXPECT_EQ(ids(s), (QList<qint64>{kMe, kOther}));
         // Empty texts in the event do not overwrite what the list knows, so the name and the path
         // from person() stay, while the joining time is set to kNow.
         EXPECT_EQ(s.participants.last().name, QStringLiteral("Other"));
         EXPECT_EQ(s.participants.last().avatarUrl, QStringLiteral("/a/2.png"));
         EXPECT_EQ(s.participants.last().joinedAt, kNow);
     }},
    {"joined: top-level user_id wins over a nested user",
     "meeting.participant_joined",
     R"({"user_id": 2, "name": "B", "user": {"id": 5, "name": "Z"}})",
     {},
     [](const MeetingRoomState& s) {
         // With both forms present, user_id 2 is taken and id 5 is not added; the top-level name B
         // replaces Other.
         EXPECT_EQ(ids(s), (QList<qint64>{kMe, kOther}));
         EXPECT_EQ(at(s, kOther).name, QStringLiteral("B"));
     }},
    // 2 participant_left
    {"left: the member goes",
     "meeting.participant_left",
     R"({"user_id": 2})",
     {},
     [](const MeetingRoomState& s) { EXPECT_EQ(ids(s), QList<qint64>{kMe}); }},
    // 3 hand_raised
    {"hand raised by another: listed and announced",
     "meeting.hand_raised",
     R"({"user_id": 2, "name": "Other"})",
     {},
     [](const MeetingRoomState& s) {
         // Without raised_at the hand counts as raised at kNow. A hand of another member is
         // announced through lastHandRaised and leaves the own handRaised false.
         EXPECT_EQ(at(s, kOther).handRaisedAt, kNow);
         ASSERT_TRUE(s.lastHandRaised);
         EXPECT_EQ(s.lastHandRaised->name, QStringLiteral("Other"));
         EXPECT_EQ(s.lastHandRaised->serial, 4u);
         EXPECT_FALSE(s.handRaised);
     }},
    {"hand raised by me at a given time",
     "meeting.hand_raised",
     R"({"user": {"id": 1, "name": "Me"}, "raised_at": "2024-03-05 10:20:00"})",
     {},
     [](const MeetingRoomState& s) {
         // The own hand sets handRaised but is not announced. The given text is read as local time
         // and wins over kNow.
         EXPECT_TRUE(s.handRaised);
         EXPECT_FALSE(s.lastHandRaised);
         EXPECT_EQ(at(s, kMe).handRaisedAt, QDateTime(QDate(2024, 3, 5), QTime(10, 20)));
     }},
    // 4 hand_lowered
    {"hand lowered by me", "meeting.hand_lowered", R"({"user_id": 1})",
     [](MeetingRoomState& s) {
         s.handRaised = true;
         s.participants[0].handRaisedAt = kNow;
     },
     [](const MeetingRoomState& s) {
         EXPECT_FALSE(s.handRaised);
         EXPECT_FALSE(at(s, kMe).handRaisedAt);
     }},
    // 5 role_changed
    {"role of another",
     "meeting.role_changed",
     R"({"user_id": 2, "new_role": 2})",
     {},
     [](const MeetingRoomState& s) {
         EXPECT_EQ(at(s, kOther).role, 2);
         EXPECT_EQ(s.myRole, meeting_role::kSpeaker);
     }},
    {"own role without new_role becomes viewer",
     "meeting.role_changed",
     R"({"user_id": 1})",
     {},
     [](const MeetingRoomState& s) {
         // A missing new_role means viewer. The own role change has the ownRoleChanged effect; the
         // row before, about user 2, expects none.
         EXPECT_EQ(s.myRole, meeting_role::kViewer);
         EXPECT_EQ(at(s, kMe).role, meeting_role::kViewer);
     },
     {.ownRoleChanged = meeting_role::kViewer}},
    // 6 mic_changed
    {"own mic off stops speaking and mutes the media",
     "meeting.mic_changed",
     R"({"user_id": 1, "enabled": false, "mic_enabled": 0})",
     [](MeetingRoomState& s) { s.downgradeRemaining = 5; },
     [](const MeetingRoomState& s) {
         // The microphone is on if either key says so: here enabled false and mic_enabled 0 give
         // off, while false with 1 and true with 0 in the next rows both give on. Going off also
         // ends a running downgrade countdown.
         EXPECT_FALSE(s.micEnabled);
         EXPECT_EQ(at(s, kMe).micEnabled, 0);
         EXPECT_FALSE(s.downgradeRemaining);
     },
     {.stopSpeaking = true, .muteLocalMic = true}},
    {"mic: enabled false but mic_enabled 1 is on",
     "meeting.mic_changed",
     R"({"user_id": 2, "enabled": false, "mic_enabled": 1})",
     {},
     [](const MeetingRoomState& s) { EXPECT_EQ(at(s, kOther).micEnabled, 1); }},
    {"mic: enabled true and mic_enabled 0 is on",
     "meeting.mic_changed",
     R"({"user_id": 2, "enabled": true, "mic_enabled": 0})",
     {},
     [](const MeetingRoomState& s) { EXPECT_EQ(at(s, kOther).micEnabled, 1); }},
    {"mic: mic_enabled as a boolean counts",
     "meeting.mic_changed",
     R"({"user_id": 2, "mic_enabled": true})",
     {},
     [](const MeetingRoomState& s) { EXPECT_EQ(at(s, kOther).micEnabled, 1); }},
    {"own mic on", "meeting.mic_changed", R"({"user_id": 1, "enabled": true})",
     [](MeetingRoomState& s) { s.micEnabled = false; },
     [](const MeetingRoomState& s) { EXPECT_TRUE(s.micEnabled); }},
    // 7 muted
    {"muted: me",
     "meeting.muted",
     R"({"user_id": 1})",
     {},
     [](const MeetingRoomState& s) {
         // Unlike the own mic_changed to off, this expects only the muting of the local microphone
         // and no stopSpeaking effect.
         EXPECT_FALSE(s.micEnabled);
         EXPECT_EQ(at(s, kMe).micEnabled, 0);
     },
     {.muteLocalMic = true}},
    {"muted: another member, own mic stays", "meeting.muted", R"({"user_id": 2})",
     [](MeetingRoomState& s) { s.participants[1].micEnabled = 1; },
     [](const MeetingRoomState& s) {
         EXPECT_TRUE(s.micEnabled);
         EXPECT_EQ(at(s, kOther).micEnabled, 0);
     }},
    // 8 muted_all
    {"muted all: only the own member, its microphone off for real", "meeting.muted_all", "{}",
     [](MeetingRoomState& s) { s.participants[1].micEnabled = 1; },
     [](const MeetingRoomState& s) {
         // Among the participants the event touches only the own entry: user 2, set to 1 before,
         // stays at 1. The muteLocalMic effect makes the device follow the flag.
         EXPECT_TRUE(s.mutedAll);
         EXPECT_FALSE(s.micEnabled);
         EXPECT_EQ(at(s, kMe).micEnabled, 0);
         EXPECT_EQ(at(s, kOther).micEnabled, 1);
     },
     {.muteLocalMic = true}},
    {"muted all: the host, whom the server leaves unmuted, keeps its microphone",
     "meeting.muted_all", "{}",
     [](MeetingRoomState& s) { s.meeting->hostId = kMe; },
     [](const MeetingRoomState& s) {
         // With kMe as host the mutedAll flag is set, yet the own microphone stays on and no mute
         // effect is expected.
         EXPECT_TRUE(s.mutedAll);
         EXPECT_TRUE(s.micEnabled);
         EXPECT_EQ(at(s, kMe).micEnabled, 1);
     }},
    // 9 cam_changed
    {"own camera off by number",
     "meeting.cam_changed",
     R"({"user_id": 1, "cam_enabled": 0})",
     {},
     [](const MeetingRoomState& s) {
         EXPECT_FALSE(s.camEnabled);
         EXPECT_EQ(at(s, kMe).camEnabled, 0);
     }},
    {"another's camera on by boolean",
     "meeting.cam_changed",
     R"({"user_id": 2, "enabled": true})",
     {},
     [](const MeetingRoomState& s) {
         EXPECT_EQ(at(s, kOther).camEnabled, 1);
         EXPECT_TRUE(s.camEnabled);
     }},
    // 10 cam_closed
    {"camera closed",
     "meeting.cam_closed",
     "{}",
     {},
     [](const MeetingRoomState& s) {
         // The event names no user and applies to the own camera.
         EXPECT_FALSE(s.camEnabled);
         EXPECT_EQ(at(s, kMe).camEnabled, 0);
     }},
    // 11 kicked
    {"kicked naming this meeting",
     "meeting.kicked",
     "{}",
     {},
     [](const MeetingRoomState& s) {
         // A kick that carries no id ends the room too, unlike meeting.ended, which is ignored
         // with a null id. The id may be the number 7 or the text "7".
         EXPECT_EQ(s.status, RoomStatus::ended);
         EXPECT_EQ(s.error, QStringLiteral("<kicked out>"));
     },
     {.cleanup = true}},
    {"kicked naming this meeting as text",
     "meeting.kicked",
     R"({"meeting_id": "7"})",
     {},
     [](const MeetingRoomState& s) { EXPECT_EQ(s.status, RoomStatus::ended); },
     {.cleanup = true}},
    {"kicked without a meeting id still ends the room",
     "meeting.kicked",
     R"({"meeting_id": null})",
     {},
     [](const MeetingRoomState& s) { EXPECT_EQ(s.status, RoomStatus::ended); },
     {.cleanup = true}},
    {"kicked from another meeting is not ours", "meeting.kicked", R"({"meeting_id": 8})"},
    // 12 signin_request
    {"sign-in requested",
     "meeting.signin_request",
     "{}",
     {},
     [](const MeetingRoomState& s) { EXPECT_TRUE(s.showSigninPrompt); }},
    {"sign-in requested when signed in already", "meeting.signin_request", "{}",
     [](MeetingRoomState& s) { s.signedIn = true; }},
    // 13 signin_ack
    {"own sign-in acknowledged", "meeting.signin_ack", R"({"user_id": 1})",
     [](MeetingRoomState& s) { s.showSigninPrompt = true; },
     [](const MeetingRoomState& s) {
         // The own acknowledgement closes the prompt. One from user 2 changes no state, but asks
         // for the sign-ins to be fetched when this member is the host.
         EXPECT_TRUE(s.signedIn);
         EXPECT_FALSE(s.showSigninPrompt);
     }},
    {"another's sign-in, seen by the host",
     "meeting.signin_ack",
     R"({"user_id": 2})",
     [](MeetingRoomState& s) { s.meeting->hostId = kMe; },
     {},
     {.fetchSignins = true}},
    {"a sign-in ack without user changes nothing for a member", "meeting.signin_ack", "{}"},
    // 14 speaking
    {"speakers, a null id counting as 0",
     "meeting.speaking",
     R"({"speaking_users": [2, null, 3.9]})",
     {},
     [](const MeetingRoomState& s) {
         // Each entry becomes a whole number: null turns into 0 and 3.9 is cut to 3. The event
         // replaces the whole list, so one without speaking_users empties it.
         EXPECT_EQ(s.speakingUserIds, (QList<qint64>{2, 0, 3}));
     }},
    {"no speakers listed", "meeting.speaking", "{}",
     [](MeetingRoomState& s) { s.speakingUserIds = {2}; },
     [](const MeetingRoomState& s) { EXPECT_TRUE(s.speakingUserIds.isEmpty()); }},
    // 15 ended
    {"ended",
     "meeting.ended",
     "{}",
     {},
     [](const MeetingRoomState& s) {
         // Here the id has to match: 8, null and a text that is no number are all ignored, while
         // the text "7" is accepted.
         EXPECT_EQ(s.status, RoomStatus::ended);
         EXPECT_TRUE(s.remoteEnded);
     },
     {.cleanup = true}},
    {"ended with the id as text",
     "meeting.ended",
     R"({"meeting_id": "7"})",
     {},
     [](const MeetingRoomState& s) { EXPECT_TRUE(s.remoteEnded); },
     {.cleanup = true}},
    {"ended of another meeting", "meeting.ended", R"({"meeting_id": 8})"},
    {"ended with a meeting id that is no number", "meeting.ended", R"({"meeting_id": "seven"})"},
    {"ended without a meeting id", "meeting.ended", R"({"meeting_id": null})"},
    // 16 updated
    {"a new title",
     "meeting.updated",
     R"({"title": "Monthly"})",
     {},
     [](const MeetingRoomState& s) {
         // Only the title moves. The same title or an empty one gives no new state.
         EXPECT_EQ(s.meeting->title, QStringLiteral("Monthly"));
         EXPECT_EQ(s.meeting->hostId, 9);
     }},
    {"the same title", "meeting.updated", R"({"title": "Weekly"})"},
    {"an empty title", "meeting.updated", R"({"title": ""})"},
    // 17, 18 recording
    {"recording started",
     "meeting.recording_started",
     "{}",
     {},
     [](const MeetingRoomState& s) { EXPECT_TRUE(s.isRecording); }},
    {"recording stopped keeps the id", "meeting.recording_stopped", "{}",
     [](MeetingRoomState& s) {
         s.isRecording = true;
         s.activeRecordingId = 4;
     },
     [](const MeetingRoomState& s) {
         EXPECT_FALSE(s.isRecording);
         EXPECT_EQ(s.activeRecordingId, 4);
     }},
    // 19 downgrade_warning
    {"own downgrade warning without seconds starts from 10",
     "meeting.downgrade_warning",
     R"({"user_id": 1})",
     {},
     [](const MeetingRoomState& s) { EXPECT_EQ(s.downgradeRemaining, 10); },
     {.startCountdown = true}},
    {"another's downgrade warning", "meeting.downgrade_warning",
     R"({"user_id": 2, "remaining_seconds": 3})"},
    // 20 monitor_enabled
    {"another's monitor source is listed",
     "meeting.monitor_enabled",
     R"({"user_id": 2, "camera": {"channel_id": 12, "name": "Hall", "play_url": "rtsp://cam.test/1"}})",
     {},
     [](const MeetingRoomState& s) {
         // A source is listed only if its data holds up. A text or zero channel id, a name that is
         // no text, an address with the file scheme or without a host, or a streaming source
         // without an address is dropped quietly; a capture device needs no address because it
         // plays from the media room.
         ASSERT_EQ(s.activeCameras.size(), 1);
         EXPECT_EQ(s.activeCameras[0].channelId, 12);
     }},
    {"another's capture device plays from the media room, without an address",
     "meeting.monitor_enabled",
     R"({"user_id": 2, "camera": {"channel_id": 14, "source_type": 4, "owner_user_id": 2}})",
     {},
     [](const MeetingRoomState& s) { ASSERT_EQ(s.activeCameras.size(), 1); }},
    {"a play address of another scheme is dropped", "meeting.monitor_enabled",
     R"({"user_id": 2, "camera": {"channel_id": 12, "play_url": "file:///etc/passwd"}})"},
    {"a streaming source without an address is dropped", "meeting.monitor_enabled",
     R"({"user_id": 2, "camera": {"channel_id": 12, "source_type": 1}})"},
    {"a play address without a host is dropped", "meeting.monitor_enabled",
     R"({"user_id": 2, "camera": {"channel_id": 12, "play_url": "http:relative"}})"},
    {"a channel id as text is dropped", "meeting.monitor_enabled",
     R"({"user_id": 2, "camera": {"channel_id": "12", "play_url": "srt://cam.test:9000"}})"},
    {"a name that is no text is dropped", "meeting.monitor_enabled",
     R"({"user_id": 2, "camera": {"channel_id": 12, "name": 5, "play_url": "https://cam.test/a.m3u8"}})"},
    {"a channel id of 0 is dropped", "meeting.monitor_enabled",
     R"({"user_id": 2, "camera": {"channel_id": 0, "play_url": "rtsps://cam.test/1"}})"},
    {"a listed channel is listed once", "meeting.monitor_enabled",
     R"({"user_id": 2, "camera": {"channel_id": 12}})",
     [](MeetingRoomState& s) { s.activeCameras = {camera(12)}; }},
    {"own monitor source is not echoed", "meeting.monitor_enabled",
     R"({"user_id": 1, "camera": {"channel_id": 12}})"},
    {"a camera that is no object", "meeting.monitor_enabled", R"({"user_id": 2, "camera": [12]})"},
    // 21 monitor_disabled
    {"another's source goes", "meeting.monitor_disabled", R"({"user_id": 2, "channel_id": 12})",
     [](MeetingRoomState& s) {
         s.activeCameras = {camera(12), camera(13)};
     },
     [](const MeetingRoomState& s) {
         ASSERT_EQ(s.activeCameras.size(), 1);
         EXPECT_EQ(s.activeCameras[0].channelId, 13);
     }},
    {"a disabled channel id as text is dropped", "meeting.monitor_disabled",
     R"({"user_id": 2, "channel_id": "12"})",
     [](MeetingRoomState& s) { s.activeCameras = {camera(12)}; }},
    {"own source disabled is ignored", "meeting.monitor_disabled",
     R"({"user_id": 1, "channel_id": 12})",
     [](MeetingRoomState& s) { s.activeCameras = {camera(12)}; }},
    // The filter, for a member event
    {"member event with the meeting id as text",
     "meeting.participant_left",
     R"({"meeting_id": "7", "user_id": 2})",
     {},
     [](const MeetingRoomState& s) { EXPECT_EQ(ids(s), QList<qint64>{kMe}); }},
    {"member event with a real meeting id",
     "meeting.participant_left",
     R"({"meeting_id": 7.0, "user_id": 2})",
     {},
     [](const MeetingRoomState& s) { EXPECT_EQ(ids(s), QList<qint64>{kMe}); }},
    {"member event of another meeting", "meeting.participant_left",
     R"({"meeting_id": 70, "user_id": 2})"},
    {"an event the room does not know", "meeting.unknown", "{}"},
};

// No name generator is given, so the tests are numbered by index, and the failure messages print
// c.name to show which row it was.
INSTANTIATE_TEST_SUITE_P(AllEvents, MeetingRoomEventsTest, ::testing::ValuesIn(kCases));

TEST(MeetingRoomEventsNamesTest, TheRoomRegistersTwentyOneEvents) {
    EXPECT_EQ(MeetingRoomEvents::names().size(), 21);
    EXPECT_EQ(MeetingRoomEvents::names().first(), QStringLiteral("meeting.participant_joined"));
    EXPECT_EQ(MeetingRoomEvents::names().last(), QStringLiteral("meeting.monitor_disabled"));
}

TEST(MeetingRoomEventsTypesTest, AKeyOfTheWrongKindFailsTheEvent) {
    // Each row carries the right meeting id, so it passes the filter and the failure comes from
    // the other key. The meeting id may also be text, as "7" is in the table, but "2" as user_id
    // throws.
    const struct {
        const char* event;
        const char* data;
    } cases[] = {
        {"meeting.participant_left", R"({"meeting_id": 7, "user_id": "2"})"},
        {"meeting.participant_joined", R"({"meeting_id": 7, "user_id": 3, "name": 5})"},
        {"meeting.participant_joined", R"({"meeting_id": 7, "user": "x"})"},
        {"meeting.mic_changed", R"({"meeting_id": 7, "user_id": 2, "mic_enabled": "1"})"},
        {"meeting.speaking", R"({"meeting_id": 7, "speaking_users": ["2"]})"},
        {"meeting.role_changed", R"({"meeting_id": 7, "user_id": 2, "new_role": "2"})"},
    };
    for (const auto& c : cases) {
        // The data goes in without json(), since the rows state their id themselves. A wrong type
        // here throws, whereas a bad camera or channel id in the monitor rows is dropped without
        // an exception.
        EXPECT_THROW(MeetingRoomEvents::apply(QLatin1String(c.event),
                                              QJsonDocument::fromJson(c.data).object(), base(),
                                              {.meetingId = kMeeting, .now = kNow}),
                     JsonFormatError)
            << c.event << " " << c.data;
    }
}

}  // namespace
}  // namespace app::testing
