/*
 * Reads meeting, join and participant records from JSON texts and checks each field, then checks
 * the value operations on them: elapsed seconds, copying with changes, equality and hashing. A
 * text goes through jsonObject into a fromJson, whose result is compared or whose JsonFormatError
 * is expected. The cases fix how a key behaves: absent or null gives a default or the next key in
 * line, a wrong JSON kind throws, and an unreadable time falls back without throwing. Two tests
 * hold a LocalZone, so that zoneless times are read in a known zone.
 */
#include <gtest/gtest.h>

#include <QHash>
#include <QJsonObject>
#include <unordered_set>

#include "features/meeting/models/join_meeting_result.h"
#include "features/meeting/models/meeting_model.h"
#include "features/meeting/models/meeting_room_params.h"
#include "features/meeting/models/participant_model.h"
#include "shared/models/json_format_error.h"
#include "tests/support/json_record.h"
#include "tests/unit/im_models/local_zone.h"

namespace app {
namespace {

using testing_support::jsonObject;

// Within a few seconds of now: the time of reading.
void expectReadNow(const QDateTime& t) {
    // secsTo is signed, so abs accepts a time on either side of now. The five seconds leave room
    // for a slow run between reading and checking.
    EXPECT_LE(std::abs(t.secsTo(QDateTime::currentDateTime())), 5)
        << t.toString(Qt::ISODate).toStdString();
}

// An absent key and an explicit null must read alike, so one set of expectations runs over both
// texts. Several defaults are not zero: 100 participants, 60 videos, 10 audios and the video type.
TEST(MeetingModelTest, OnlyAnIdGivesTheDefaults) {
    for (const char* json : {R"({"id": 5})",
                             R"({"id": 5, "title": null, "status": null, "start_at": null,
                                 "max_video": null, "end_at": null, "has_password": null})"}) {
        SCOPED_TRACE(json);
        const MeetingModel m = MeetingModel::fromJson(jsonObject(json));
        EXPECT_EQ(m.id, 5);
        EXPECT_TRUE(m.title.isEmpty());
        EXPECT_TRUE(m.code.isEmpty());
        EXPECT_TRUE(m.hostName.isEmpty());
        EXPECT_TRUE(m.qrCodeUrl.isEmpty());
        EXPECT_EQ(m.hostId, 0);
        EXPECT_EQ(m.status, meeting_status::kScheduled);
        EXPECT_EQ(m.meetingType, meeting_type::kVideo);
        // The planned start is a plain QDateTime, so it needs a value even when the key is
        // missing. The other three times are optional and stay empty.
        expectReadNow(m.startAt);
        EXPECT_FALSE(m.endAt);
        EXPECT_FALSE(m.actualStartAt);
        EXPECT_FALSE(m.actualEndAt);
        EXPECT_EQ(m.hasPassword, 0);
        EXPECT_EQ(m.recording, 0);
        EXPECT_EQ(m.maxParticipants, 100);
        EXPECT_EQ(m.maxVideo, 60);
        EXPECT_EQ(m.maxAudio, 10);
        EXPECT_EQ(m.chatConvId, 0);
        EXPECT_EQ(m.participantCount, 0);
    }
}

// A fraction is cut toward zero and is no error: 1001.9 gives 1001, 2.5 gives 2, and -3.7 gives -3
// where rounding down would give -4.
TEST(MeetingModelTest, FullRecordWithRealNumbers) {
    const testing::LocalZone zone("Asia/Shanghai");
    const MeetingModel m = MeetingModel::fromJson(jsonObject(R"({
        "id": 1001.9, "title": "Weekly", "code": "123456789", "host_id": 7, "host_name": "Alice",
        "status": 2.5, "meeting_type": 2, "start_at": "2024-03-05 14:07:00",
        "end_at": "2024-03-05T15:00:00Z", "actual_start_at": "2024-03-05T14:08:00+08:00",
        "actual_end_at": null, "has_password": 1, "recording": 1, "max_participants": 50,
        "max_video": 9, "max_audio": 3, "qr_code_url": "/qr/1.png", "chat_conv_id": 88,
        "participant_count": -3.7})"));
    EXPECT_EQ(m.id, 1001);
    EXPECT_EQ(m.title, "Weekly");
    EXPECT_EQ(m.code, "123456789");
    EXPECT_EQ(m.hostId, 7);
    EXPECT_EQ(m.hostName, "Alice");
    EXPECT_EQ(m.status, 2);
    EXPECT_EQ(m.meetingType, meeting_type::kAudioOnly);
    EXPECT_EQ(m.startAt, QDateTime(QDate(2024, 3, 5), QTime(14, 7), Qt::LocalTime));
    // The hour stays as written. Had the text been taken as UTC and shown in this zone, it would
    // be 22.
    EXPECT_EQ(m.startAt.time().hour(), 14);
    ASSERT_TRUE(m.endAt);
    EXPECT_EQ(*m.endAt, QDateTime(QDate(2024, 3, 5), QTime(15, 0), Qt::UTC));
    ASSERT_TRUE(m.actualStartAt);
    // 14:08 at +08:00 is 06:08 UTC. Comparing the clock fields, not the instant, also shows that
    // the stored time is in UTC form.
    EXPECT_EQ(m.actualStartAt->time(), QTime(6, 8));
    EXPECT_FALSE(m.actualEndAt);
    EXPECT_EQ(m.hasPassword, 1);
    EXPECT_EQ(m.recording, 1);
    EXPECT_EQ(m.maxParticipants, 50);
    EXPECT_EQ(m.maxVideo, 9);
    EXPECT_EQ(m.maxAudio, 3);
    EXPECT_EQ(m.qrCodeUrl, "/qr/1.png");
    EXPECT_EQ(m.chatConvId, 88);
    EXPECT_EQ(m.participantCount, -3);
}

// Times are the exception to the rule that a wrong kind throws: a number, a bool or an object
// counts as unreadable text does. These texts have no id either, so a record without one is still
// read.
TEST(MeetingModelTest, TimesThatDoNotParseAreTheTimeOfReadingOrNone) {
    for (const char* json : {R"({"start_at": 123, "end_at": 5, "actual_start_at": true})",
                             R"({"start_at": "", "end_at": "soon", "actual_start_at": {}})"}) {
        SCOPED_TRACE(json);
        const MeetingModel m = MeetingModel::fromJson(jsonObject(json));
        expectReadNow(m.startAt);
        EXPECT_FALSE(m.endAt);
        EXPECT_FALSE(m.actualStartAt);
    }
}

// Each text holds a single bad key, which is enough to reject the record. Nothing is converted
// between kinds: "5" is not 5, true is not 1, and a code made of digits must still be a string.
TEST(MeetingModelTest, WrongKindsFailTheWholeRecord) {
    for (const char* json :
         {R"({"id": "5"})", R"({"title": 5})", R"({"host_id": "7"})", R"({"status": true})",
          R"({"has_password": "1"})", R"({"code": 123456789})", R"({"chat_conv_id": [1]})",
          R"({"qr_code_url": {}})", R"({"max_audio": "10"})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(MeetingModel::fromJson(jsonObject(json)), JsonFormatError);
    }
}

// The duration runs from the actual start to the actual end, or to the given time while there is
// no end. Without an actual start it is 0, even if an end is set. Part seconds are dropped, so
// 59.999 s gives 59.
TEST(MeetingModelTest, DurationSeconds) {
    const QDateTime start(QDate(2024, 3, 5), QTime(10, 0, 0, 0), Qt::UTC);
    MeetingModel m;
    m.actualEndAt = QDateTime(QDate(2024, 3, 5), QTime(10, 0, 59, 999), Qt::UTC);
    EXPECT_EQ(m.durationSeconds(), 0) << "no actual start";
    m.actualStartAt = start;
    EXPECT_EQ(m.durationSeconds(), 59);
    m.actualEndAt.reset();
    // The argument takes the place of the missing end, which keeps the result independent of the
    // real clock: 3600.5 s after the start gives 3600.
    EXPECT_EQ(m.durationSeconds(start.addMSecs(3'600'500)), 3600) << "until now";
    // A local-marked start against a UTC end still measures the instants.
    const testing::LocalZone zone("Asia/Shanghai");
    // 18:00 in Shanghai is 10:00 UTC, so the end at 10:01:30 UTC is 90 seconds later. Subtracting
    // the clock fields as written would give a negative number.
    m.actualStartAt = QDateTime(QDate(2024, 3, 5), QTime(18, 0), Qt::LocalTime);
    m.actualEndAt = QDateTime(QDate(2024, 3, 5), QTime(10, 1, 30), Qt::UTC);
    EXPECT_EQ(m.durationSeconds(), 90);
}

// The second key of a pair is used when the first is absent or null, not when it is empty: an
// empty livekit_url still wins over livekit_host. The same order holds for host_id before hostId,
// so 4 and 9 together give 4.
TEST(JoinMeetingResultTest, Table) {
    struct Case {
        const char* json;
        const char* url;
        qint64 hostId;
    };
    const Case cases[] = {
        {R"({"livekit_host": "ws://h:7880"})", "ws://h:7880", 0},
        {R"({"livekit_url": "wss://u", "livekit_host": "ws://h"})", "wss://u", 0},
        {R"({"livekit_url": "", "livekit_host": "ws://h"})", "", 0},
        {R"({"livekit_url": null, "livekit_host": "ws://h"})", "ws://h", 0},
        {R"({"hostId": 9})", "", 9},
        {R"({"host_id": null, "hostId": 9})", "", 9},
        {R"({"host_id": 4, "hostId": 9})", "", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const JoinMeetingResult r = JoinMeetingResult::fromJson(jsonObject(c.json));
        // QString compares a null and an empty string as equal, so the rows with "" pass for
        // either.
        EXPECT_EQ(r.livekitUrl, QString::fromUtf8(c.url));
        EXPECT_EQ(r.meeting.hostId, c.hostId);
        // No row carries a role, so this checks the default each time.
        EXPECT_EQ(r.role, meeting_role::kViewer);
    }
}

// The reply fills only part of the nested meeting. It deliberately carries values that differ from
// the expected ones, such as status 3, recording 1 and max_video 3, so that copying one of them by
// mistake would show up here.
TEST(JoinMeetingResultTest, TheMeetingIsAlwaysInProgressAndNotRecorded) {
    const JoinMeetingResult r = JoinMeetingResult::fromJson(jsonObject(R"({
        "livekit_url": "ws://127.0.0.1:7880", "livekit_token": "tok", "meeting_id": 7.2,
        "title": "T", "code": "C", "meeting_type": 2, "chat_conv_id": 44, "role": 1,
        "mic_enabled": 1, "cam_enabled": 0.9, "status": 3, "recording": 1, "has_password": 1,
        "host_name": "ignored", "max_video": 3, "participant_count": 8})"));
    EXPECT_EQ(r.livekitToken, "tok");
    EXPECT_EQ(r.role, meeting_role::kHost);
    EXPECT_EQ(r.micEnabled, 1);
    // 0.9 is cut to 0 like other fractions, not rounded up to 1.
    EXPECT_EQ(r.camEnabled, 0);
    const MeetingModel& m = r.meeting;
    EXPECT_EQ(m.id, 7);
    EXPECT_EQ(m.title, "T");
    EXPECT_EQ(m.code, "C");
    EXPECT_EQ(m.meetingType, meeting_type::kAudioOnly);
    EXPECT_EQ(m.chatConvId, 44);
    EXPECT_EQ(m.status, meeting_status::kInProgress);
    EXPECT_EQ(m.recording, 0);
    EXPECT_EQ(m.hasPassword, 0);
    EXPECT_TRUE(m.hostName.isEmpty());
    EXPECT_EQ(m.maxVideo, 60);
    EXPECT_EQ(m.maxParticipants, 100) << "no limit in the reply";
    EXPECT_EQ(m.participantCount, 0);
    EXPECT_FALSE(m.endAt);
    EXPECT_FALSE(m.actualStartAt) << "no start in the reply";
    // Without start_at the planned start falls back to the time of reading, as in a plain meeting
    // record.
    expectReadNow(m.startAt);
}

// The real start, when the reply tells it, so the elapsed time does not count from the join.
TEST(JoinMeetingResultTest, KeepsTheStartTheReplyCarries) {
    const JoinMeetingResult r = JoinMeetingResult::fromJson(jsonObject(
        R"({"start_at": "2024-03-05 14:00:00", "actual_start_at": "2024-03-05T06:07:00Z"})"));
    // Both sides are local times, so this holds in whichever zone the test runs and needs no
    // LocalZone.
    EXPECT_EQ(r.meeting.startAt, QDateTime(QDate(2024, 3, 5), QTime(14, 0), Qt::LocalTime));
    ASSERT_TRUE(r.meeting.actualStartAt);
    EXPECT_EQ(*r.meeting.actualStartAt, QDateTime(QDate(2024, 3, 5), QTime(6, 7), Qt::UTC));
}

// The head count shows the meeting's own limit, so the reply's limit is kept.
TEST(JoinMeetingResultTest, KeepsTheHeadCountLimitTheReplyCarries) {
    // max_participants is taken over from the reply although max_video is not. Without the key the
    // limit stays at 100.
    EXPECT_EQ(JoinMeetingResult::fromJson(jsonObject(R"({"max_participants": 8})"))
                  .meeting.maxParticipants,
              8);
}

// The second key of a pair is checked as strictly as the first: livekit_host and hostId fail on a
// wrong kind when they are the ones read.
TEST(JoinMeetingResultTest, WrongKindsFail) {
    for (const char* json :
         {R"({"livekit_url": 1})", R"({"livekit_host": 1})", R"({"livekit_token": {}})",
          R"({"meeting_id": "7"})", R"({"hostId": "9"})", R"({"role": "1"})",
          R"({"mic_enabled": true})", R"({"max_participants": "8"})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(JoinMeetingResult::fromJson(jsonObject(json)), JsonFormatError);
    }
}

// Name and avatar fall back separately. In the third row the nested name is null and the nested
// avatar is missing, so both come from the flat keys. A nested empty string counts as present and
// hides the flat value.
TEST(ParticipantModelTest, NamesAndAvatarsPreferTheNestedUser) {
    struct Case {
        const char* json;
        const char* name;
        const char* avatar;
    };
    const Case cases[] = {
        {R"({"user": {"name": "A", "avatar_url": "/a"}, "user_name": "B", "user_avatar": "/b"})",
         "A", "/a"},
        {R"({"user": null, "user_name": "B", "user_avatar": "/b"})", "B", "/b"},
        {R"({"user": {"name": null}, "user_name": "B", "user_avatar": "/b"})", "B", "/b"},
        {R"({"user": {}, "user_name": "B"})", "B", ""},
        {R"({"user": {"name": "", "avatar_url": ""}, "user_name": "B", "user_avatar": "/b"})", "",
         ""},
        {R"({})", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const ParticipantModel p = ParticipantModel::fromJson(jsonObject(c.json));
        EXPECT_EQ(p.name, QString::fromUtf8(c.name));
        EXPECT_EQ(p.avatarUrl, QString::fromUtf8(c.avatar));
    }
}

TEST(ParticipantModelTest, FieldsAndDefaults) {
    const ParticipantModel none = ParticipantModel::fromJson(jsonObject(R"({"user_id": 3})"));
    EXPECT_EQ(none.userId, 3);
    EXPECT_EQ(none.role, meeting_role::kViewer);
    EXPECT_EQ(none.micEnabled, 0);
    EXPECT_EQ(none.camEnabled, 0);
    EXPECT_FALSE(none.handRaisedAt);
    EXPECT_FALSE(none.joinedAt);

    const ParticipantModel p = ParticipantModel::fromJson(jsonObject(R"({
        "user_id": 3.8, "role": 2, "mic_enabled": 1, "cam_enabled": 1,
        "hand_raised_at": "2024-03-05T14:07:00Z", "joined_at": "2024-03-05 14:00:00"})"));
    EXPECT_EQ(p.userId, 3);
    EXPECT_EQ(p.role, meeting_role::kSpeaker);
    EXPECT_EQ(p.micEnabled, 1);
    EXPECT_EQ(p.camEnabled, 1);
    ASSERT_TRUE(p.handRaisedAt);
    // The text with a Z gives a UTC time, the one without a zone gives a local time. Only the time
    // spec tells the two forms apart.
    EXPECT_EQ(p.handRaisedAt->timeSpec(), Qt::UTC);
    ASSERT_TRUE(p.joinedAt);
    EXPECT_EQ(p.joinedAt->timeSpec(), Qt::LocalTime);
}

// A user that is a string or an array fails the record. It does not lead to the flat keys, as a
// null or missing user does.
TEST(ParticipantModelTest, WrongKindsFail) {
    for (const char* json :
         {R"({"user": "A"})", R"({"user": [1]})", R"({"user": {"name": 5}})",
          R"({"user": {"avatar_url": 5}})", R"({"user_name": 5})", R"({"user_id": "3"})",
          R"({"role": "2"})", R"({"cam_enabled": false})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(ParticipantModel::fromJson(jsonObject(json)), JsonFormatError);
    }
    // Only a nested value that is present is read; the flat one is then not checked.
    EXPECT_NO_THROW(
        ParticipantModel::fromJson(jsonObject(R"({"user": {"name": "A"}, "user_avatar": "/b"})")));
}

// A field left out of the changes keeps the value of the base. An empty handRaisedAt therefore
// means no change, and a separate flag is needed to lower the hand.
TEST(ParticipantModelTest, CopyWith) {
    ParticipantModel base;
    base.userId = 4;
    base.name = "N";
    base.avatarUrl = "/n";
    base.joinedAt = QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC);
    const QDateTime t(QDate(2024, 1, 1), QTime(9, 5), Qt::UTC);

    // Designated initializers must follow the order in which the fields are declared, so new ones
    // have to be added in that order.
    const ParticipantModel raised = base.copyWith({.micEnabled = 1, .handRaisedAt = t});
    EXPECT_EQ(raised.micEnabled, 1);
    EXPECT_EQ(raised.handRaisedAt, t);
    EXPECT_EQ(raised.role, base.role);
    EXPECT_EQ(raised.camEnabled, base.camEnabled);
    EXPECT_EQ(raised.userId, 4);
    EXPECT_EQ(raised.name, "N");
    EXPECT_EQ(raised.avatarUrl, "/n");
    EXPECT_EQ(raised.joinedAt, base.joinedAt);

    EXPECT_EQ(raised.copyWith({}), raised);
    EXPECT_FALSE(raised.copyWith({.clearHandRaised = true}).handRaisedAt);
    // When a time and the clear flag are both given, the flag wins.
    EXPECT_FALSE(base.copyWith({.handRaisedAt = t, .clearHandRaised = true}).handRaisedAt);
    EXPECT_EQ(raised.copyWith({.role = 2, .camEnabled = 1}).role, 2);
}

// No password and an empty password are different keys. The difference lies in the optional,
// because QString itself treats null and empty as equal.
TEST(MeetingRoomParamsTest, EqualityAndHash) {
    const MeetingRoomParams none{7, std::nullopt};
    const MeetingRoomParams empty{7, QString()};
    const MeetingRoomParams secret{7, QStringLiteral("s")};
    EXPECT_NE(none, empty);
    EXPECT_EQ(secret, (MeetingRoomParams{7, QStringLiteral("s")}));
    EXPECT_NE(secret, (MeetingRoomParams{8, QStringLiteral("s")}));
    EXPECT_NE(secret, (MeetingRoomParams{7, QStringLiteral("t")}));
    EXPECT_EQ(qHash(secret), qHash(MeetingRoomParams{7, QStringLiteral("s")}));
    // Unequal keys may in general share a hash. This pins that the hash takes in whether a
    // password is present.
    EXPECT_NE(qHash(none), qHash(empty));

    QHash<MeetingRoomParams, int> rooms;
    rooms.insert(none, 1);
    rooms.insert(empty, 2);
    rooms.insert(MeetingRoomParams{7, QStringLiteral("s")}, 3);
    // This key equals the one inserted just before, so insert replaces the value 3 with 4 and the
    // size stays at 3.
    rooms.insert(secret, 4);
    EXPECT_EQ(rooms.size(), 3);
    EXPECT_EQ(rooms.value(secret), 4);
    // The standard set needs a std::hash for the type besides the qHash called above. The repeated
    // key is stored once.
    std::unordered_set<MeetingRoomParams> keys{none, empty, secret, secret};
    EXPECT_EQ(keys.size(), 3u);
}

}  // namespace
}  // namespace app
