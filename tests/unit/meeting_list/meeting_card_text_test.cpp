/*
 * Pins the texts and colours that the meeting card, row and status badge derive from a meeting.
 * Start and end times go in as UTC instants and are expected in Shanghai time, so the card and row
 * tests set that zone first. The card's texts also need the Chinese pack, which its suite loads
 * once for all cases. The row and badge tests work on plain strings and translation keys and load
 * nothing.
 */
#include <gtest/gtest.h>

#include <QTimeZone>

#include "features/meeting/widgets/meeting_list/meeting_card.h"
#include "features/meeting/widgets/meeting_list/meeting_row.h"
#include "features/meeting/widgets/meeting_list/meeting_status_badge.h"
#include "tests/support/screens.h"
#include "tests/support/test_paths.h"
#include "tests/unit/im_models/local_zone.h"

namespace app::testing {
namespace {

namespace st = meeting_status;

// Server times are UTC instants; Shanghai is eight hours ahead.
QDateTime utc(int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(2024, 3, d), QTime(h, mi, s), Qt::UTC);
}

// Fixed so that a running duration is repeatable. It decides the text of a meeting that has ended
// without an actual end: from 11:00 to 12:00 gives 1:00:00.
const QDateTime kNow = utc(5, 12, 0);

struct TimeCase {
    const char* name;
    int status;
    QDateTime startAt;
    std::optional<QDateTime> actualStartAt;
    std::optional<QDateTime> actualEndAt;
    const char* text;  // in the Chinese pack, Shanghai time
};

class MeetingCardTimeTable : public ::testing::TestWithParam<TimeCase> {
protected:
    static void SetUpTestSuite() {
        testing_support::setUpScreens(testing_support::sourcePath(QUENLO_I18N_DIR),
                                      testing_support::buildPath(QUENLO_SCREENS_DIR));
    }
    static void TearDownTestSuite() { testing_support::tearDownScreens(); }
};

// Only the fields that formatTime is tested on are set; the rest of the model keeps its defaults.
TEST_P(MeetingCardTimeTable, FormatsInLocalTime) {
    const LocalZone zone("Asia/Shanghai");
    const TimeCase& c = GetParam();
    MeetingModel m;
    m.status = c.status;
    m.startAt = c.startAt;
    m.actualStartAt = c.actualStartAt;
    m.actualEndAt = c.actualEndAt;
    EXPECT_EQ(MeetingCard::formatTime(m, kNow), QString::fromUtf8(c.text));
}

// Durations drop the hours below one hour and pad the minutes: 125 seconds read 02:05, while 3725
// seconds read 1:02:05. An ended meeting without an actual start has no duration to show and falls
// back to the date of its planned start. An ongoing one without an actual start, like an unknown
// status, shows date and time.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeetingCardTimeTable,
    ::testing::Values(
        // 17:30 UTC on the 4th is 01:30 on the 5th in Shanghai: date and time both move.
        TimeCase{"upcomingCrossesMidnight", st::kScheduled, utc(4, 17, 30), {}, {}, "3月5日 01:30"},
        TimeCase{"cancelledShowsItsPlan", st::kCancelled, utc(5, 1, 5), {}, {}, "3月5日 09:05"},
        TimeCase{"ongoingSinceActualStart", st::kInProgress, utc(5, 1, 0), utc(5, 1, 7), {},
                 "09:07 开始"},
        TimeCase{"ongoingWithoutActualStart", st::kInProgress, utc(5, 1, 0), {}, {}, "3月5日 09:00"},
        TimeCase{"endedOverAnHour", st::kEnded, utc(5, 1, 0), utc(5, 1, 0), utc(5, 2, 2, 5),
                 "时长 1:02:05"},
        TimeCase{"endedMinutes", st::kEnded, utc(5, 1, 0), utc(5, 1, 0), utc(5, 1, 2, 5),
                 "时长 02:05"},
        TimeCase{"endedTenHours", st::kEnded, utc(5, 1, 0), utc(5, 1, 0), utc(5, 11, 0),
                 "时长 10:00:00"},
        TimeCase{"endedFiftyNineSeconds", st::kEnded, utc(5, 1, 0), utc(5, 1, 0), utc(5, 1, 0, 59),
                 "时长 00:59"},
        TimeCase{"endedWithoutActualStart", st::kEnded, utc(4, 17, 0), {}, {}, "3月5日"},
        TimeCase{"endedWithoutActualEndRunsToNow", st::kEnded, utc(5, 11, 0), utc(5, 11, 0), {},
                 "时长 1:00:00"},
        TimeCase{"unknownStatus", 7, utc(5, 1, 0), utc(5, 1, 0), {}, "3月5日 09:00"}),
    [](const auto& info) { return std::string(info.param.name); });

// The line carries times without a date. 01:00 UTC becomes 09:00, and a missing end leaves dashes
// of the same width until 02:30 UTC fills in 10:30.
TEST(MeetingRowTime, ShowsLocalStartAndEndOrDashesAndTheCode) {
    const LocalZone zone("Asia/Shanghai");
    MeetingModel m;
    m.code = QStringLiteral("123456789");
    m.startAt = utc(5, 1, 0);
    EXPECT_EQ(MeetingRow::timeLine(m), QStringLiteral("09:00 ~ --:--   123456789"));
    m.endAt = utc(5, 2, 30);
    EXPECT_EQ(MeetingRow::timeLine(m), QStringLiteral("09:00 ~ 10:30   123456789"));
}

TEST(MeetingStatusBadgeStyle, PicksTextAndColoursByStatus) {
    using S = MeetingStatusBadge::Style;
    // Values outside 1 to 4, here 0 and 9, must take the ended style so that an unexpected status
    // still gets a badge. Cancelled has its own text but shares both colours with ended.
    const struct {
        int status;
        S style;
    } cases[] = {
        {1, {QStringLiteral("meeting.statusUpcoming"), 0xFFE8F0FF, 0xFF2F6BFF}},
        {2, {QStringLiteral("meeting.statusOngoing"), 0xFFDCFCE7, 0xFF10B981}},
        {3, {QStringLiteral("meeting.statusEnded"), 0xFFEFF1F4, 0xFF999999}},
        {4, {QStringLiteral("meeting.statusCancelled"), 0xFFEFF1F4, 0xFF999999}},
        {0, {QStringLiteral("meeting.statusEnded"), 0xFFEFF1F4, 0xFF999999}},
        {9, {QStringLiteral("meeting.statusEnded"), 0xFFEFF1F4, 0xFF999999}},
    };
    for (const auto& c : cases) EXPECT_EQ(MeetingStatusBadge::style(c.status), c.style) << c.status;
}

}  // namespace
}  // namespace app::testing
