/*
 * Checks the meeting room state as a plain value, without a notifier or a network: how copyWith
 * merges changes, how isHost weighs the meeting record against the role, and how elapsedText
 * formats the running time. Each test builds a state by hand and reads the result directly. Times
 * are measured from one fixed instant passed in as the current time, so the results do not depend
 * on when the tests run.
 */
#include <gtest/gtest.h>

#include "features/meeting/providers/meeting_room_state.h"

namespace app::testing {
namespace meeting_room_state_test {

const QDateTime kNow(QDate(2024, 3, 5), QTime(12, 0));

// Builds a state with a meeting record whose other fields keep their defaults. A hostId of 0
// stands for a record that names no host.
MeetingRoomState withMeeting(qint64 hostId, int myRole, qint64 myUserId = 1) {
    MeetingRoomState s;
    s.myUserId = myUserId;
    s.myRole = myRole;
    MeetingModel m;
    m.hostId = hostId;
    s.meeting = m;
    return s;
}

// A field left out of copyWith keeps its old value, the toast included, so an unrelated update
// does not wipe a message. Removing a value takes its clear flag, because leaving the field out
// already means keep.
TEST(MeetingRoomStateTest, CopyKeepsAToastUnlessToldAndClearFlagsWin) {
    MeetingRoomState s;
    s.error = QStringLiteral("toast");
    s.activeRecordingId = 5;
    s.downgradeRemaining = 4;
    s.hlsUrl = QStringLiteral("http://h/live.m3u8");
    s.screenShareUserId = QStringLiteral("u-2");
    s.spotlightUserId = -12;
    s.spotlightOverShare = true;

    const MeetingRoomState unrelated = s.copyWith({.speakingUserIds = QList<qint64>{2}});
    EXPECT_EQ(unrelated.error, QStringLiteral("toast"));
    EXPECT_EQ(unrelated.speakingUserIds, QList<qint64>{2});
    EXPECT_EQ(unrelated.activeRecordingId, 5);

    EXPECT_EQ(s.copyWith({.error = QStringLiteral("next")}).error, QStringLiteral("next"));
    EXPECT_FALSE(s.copyWith({.error = QStringLiteral("x"), .clearError = true}).error);

    // Each field gets a new value and its clear flag together, on top of an old value in s. An
    // empty result shows that the flag beats both. The designated initializers must follow the
    // order in which the fields are declared.
    const MeetingRoomState cleared = s.copyWith({.spotlightUserId = 3,
                                                 .spotlightOverShare = true,
                                                 .activeRecordingId = 9,
                                                 .screenShareUserId = QStringLiteral("u-3"),
                                                 .hlsUrl = QStringLiteral("x"),
                                                 .downgradeRemaining = 2,
                                                 .clearActiveRecording = true,
                                                 .clearDowngradeRemaining = true,
                                                 .clearHlsUrl = true,
                                                 .clearScreenShareUser = true,
                                                 .clearSpotlight = true,
                                                 .clearSpotlightOverShare = true});
    EXPECT_FALSE(cleared.activeRecordingId);
    EXPECT_FALSE(cleared.downgradeRemaining);
    EXPECT_FALSE(cleared.hlsUrl);
    EXPECT_FALSE(cleared.screenShareUserId);
    EXPECT_FALSE(cleared.spotlightUserId);
    EXPECT_FALSE(cleared.spotlightOverShare);
}

TEST(MeetingRoomStateTest, HostTest) {
    struct Case {
        const char* name;
        std::optional<qint64> hostId;  // none: no meeting record
        int myRole;
        bool host;
    };
    // A record that names a host decides alone: with host 9 and user 1 the answer is no, even for
    // the host role. The role counts only when the record names nobody or there is no record.
    const Case cases[] = {
        {"record names me", 1, meeting_role::kViewer, true},
        {"record names another, role host", 9, meeting_role::kHost, false},
        {"record without host, role host", 0, meeting_role::kHost, true},
        {"record without host, speaker", 0, meeting_role::kSpeaker, false},
        {"no record, role host", std::nullopt, meeting_role::kHost, true},
        {"no record, viewer", std::nullopt, meeting_role::kViewer, false},
    };
    for (const Case& c : cases) {
        // The id and role are set again below because the state without a meeting does not go
        // through withMeeting().
        MeetingRoomState s = c.hostId ? withMeeting(*c.hostId, c.myRole) : MeetingRoomState{};
        s.myUserId = 1;
        s.myRole = c.myRole;
        EXPECT_EQ(s.isHost(), c.host) << c.name;
    }
}

TEST(MeetingRoomStateTest, ElapsedTextCountsFromTheActualStartElseTheStart) {
    struct Case {
        const char* name;
        std::optional<qint64> startSecondsAgo;  // none: no meeting
        std::optional<qint64> actualStartSecondsAgo;
        const char* text;
    };
    // 3725 seconds are 3600 + 2 * 60 + 5, hence 01:02:05. Hours grow past two digits instead of
    // rolling over into days, and a start 60 seconds ahead gives zero rather than a negative time.
    const Case cases[] = {
        {"no meeting", std::nullopt, std::nullopt, "00:00:00"},
        {"an hour, two minutes, five seconds", 3725, std::nullopt, "01:02:05"},
        {"hours are not wrapped", 100 * 3600, std::nullopt, "100:00:00"},
        {"a start in the future", -60, std::nullopt, "00:00:00"},
        {"the actual start wins", 10, 3725, "01:02:05"},
        {"fractions are dropped", 0, std::nullopt, "00:00:00"},
    };
    for (const Case& c : cases) {
        MeetingRoomState s;
        // Without a start there is no meeting at all, so an actual start in such a row would be
        // ignored.
        if (c.startSecondsAgo) {
            MeetingModel m;
            // The comparison yields 1 only for the row with 0 seconds, which moves its start 999
            // ms into the past. That must still read 00:00:00, so rounding up would fail. In the
            // other rows the product is 0 and the start stays on a whole second.
            m.startAt =
                kNow.addSecs(-*c.startSecondsAgo).addMSecs(-999 * (*c.startSecondsAgo == 0));
            if (c.actualStartSecondsAgo) m.actualStartAt = kNow.addSecs(-*c.actualStartSecondsAgo);
            s.meeting = m;
        }
        EXPECT_EQ(s.elapsedText(kNow), QLatin1String(c.text)) << c.name;
    }
}

// The start is in UTC while kNow is in local time. Subtracting wall clock readings would be off by
// the zone's offset on a machine outside UTC; comparing instants gives 61 seconds, 00:01:01,
// everywhere.
TEST(MeetingRoomStateTest, ElapsedTextComparesInstantsAcrossZones) {
    MeetingRoomState s;
    MeetingModel m;
    m.actualStartAt = kNow.toUTC().addSecs(-61);  // a zoned server time
    s.meeting = m;
    EXPECT_EQ(s.elapsedText(kNow), QStringLiteral("00:01:01"));
}

}  // namespace meeting_room_state_test
}  // namespace app::testing
