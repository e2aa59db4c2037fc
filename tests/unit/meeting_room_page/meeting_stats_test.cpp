#include <gtest/gtest.h>

#include <QTimeZone>

#include "features/meeting/providers/meeting_room_state.h"
#include "features/meeting/widgets/room/meeting_stats.h"

namespace app {
namespace {

const QDateTime kNow(QDate(2026, 3, 5), QTime(9, 7, 30));

struct StatsCase {
    const char* name;
    bool hasRecord;
    std::optional<QDateTime> actualStart;
    QDateTime start;
    qint64 expected;
};

class MeetingStatsTest : public ::testing::TestWithParam<StatsCase> {};

TEST_P(MeetingStatsTest, DurationRunsFromTheStartToNow) {
    const StatsCase& c = GetParam();
    MeetingRoomState s;
    s.participants = {ParticipantModel{}, ParticipantModel{}, ParticipantModel{}};
    if (c.hasRecord) {
        MeetingModel m;
        m.title = QStringLiteral("Renamed in the room");
        m.startAt = c.start;
        m.actualStartAt = c.actualStart;
        s.meeting = m;
    }
    const MeetingStats stats = MeetingStats::fromState(s, QStringLiteral("Weekly"), kNow);
    EXPECT_EQ(stats.durationSeconds, c.expected) << c.name;
    EXPECT_EQ(stats.title, "Weekly") << "the title the page was opened with";
    EXPECT_EQ(stats.participantCount, 3);
    EXPECT_EQ(stats.meeting.has_value(), c.hasRecord);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, MeetingStatsTest,
    ::testing::Values(
        StatsCase{"no record", false, std::nullopt, kNow, 0},
        StatsCase{"actual start wins", true, kNow.addSecs(-125), kNow.addSecs(-3600), 125},
        StatsCase{"scheduled start without an actual one", true, std::nullopt,
                  kNow.addSecs(-3725), 3725},
        StatsCase{"fractions are cut", true, kNow.addMSecs(-59'999), kNow, 59},
        StatsCase{"a start in the future", true, std::nullopt, kNow.addSecs(600), 0},
        // A start read with an offset is the same instant as the local clock's reading.
        StatsCase{"a start with an offset", true,
                  kNow.addSecs(-90).toTimeZone(QTimeZone(8 * 3600)), kNow, 90}));

}  // namespace
}  // namespace app
