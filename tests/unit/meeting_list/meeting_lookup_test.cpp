/*
 * Reduces typed meeting codes to their digits, and looks codes up in the upcoming and ongoing
 * lists to get a hit, a miss or a reason for failure. Each lookup runs against a fake lister whose
 * canned answers are keyed by meeting status, so a case can spoil one list and leave the other
 * working. The same fake records the calls it gets, which lets the last test check their order,
 * page size and timing.
 */
#include <gtest/gtest.h>

#include <QTimeZone>

#include "features/meeting/providers/meeting_lookup.h"
#include "features/meeting/widgets/scheduling/meeting_code.h"
#include "tests/support/await.h"
#include "tests/unit/meeting_list/fake_meeting_lister.h"

namespace app::testing {
namespace meeting_lookup_test {

using testing_support::await;
namespace st = meeting_status;

// A fixed UTC instant keeps the meetings independent of the clock and the time zone of the test
// machine.
const QDateTime kStart = QDateTime(QDate(2024, 3, 5), QTime(6, 0), Qt::UTC);

TEST(MeetingCodeCleaning, KeepsOnlyTheDecimalDigits) {
    // Text without a digit cleans to an empty string rather than an error, and digits split by
    // separators are joined: "12-34 56" gives "123456".
    const struct {
        const char* typed;
        const char* cleaned;
    } cases[] = {
        {"123 456-789", "123456789"},
        {"  12-34 56\t", "123456"},
        {"abc", ""},
        {"", ""},
        {"No. 42!", "42"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(meeting_code::clean(QString::fromUtf8(c.typed)), QLatin1String(c.cleaned))
            << c.typed;
}

struct LookupCase {
    const char* name;
    QList<MeetingModel> upcoming, ongoing, ended;
    // Each of these two names the status whose request goes wrong; left empty, no request does.
    std::optional<int> refusedStatus;
    std::optional<int> failingStatus;
    QString code;
    qint64 foundId;  // 0: none
    bool failure;
    // Tells the two kinds of error apart: a refusal sets failure and refused, a network failure
    // sets failure alone.
    bool refused;
};

class MeetingLookupTable : public ::testing::TestWithParam<LookupCase> {};

TEST_P(MeetingLookupTable, FindsTheFirstCandidateOrSaysWhyItCouldNot) {
    const LookupCase& c = GetParam();
    FakeMeetingLister fake;
    fake.answers[st::kScheduled].list = c.upcoming;
    fake.answers[st::kInProgress].list = c.ongoing;
    fake.answers[st::kEnded].list = c.ended;
    // Only the answer for this one status is spoilt. In upcomingRefused the ongoing list does hold
    // the code, yet the expected id is 0, so the lookup has to stop at the refusal and not go on
    // to the next list.
    if (c.refusedStatus) fake.answers[*c.refusedStatus].refusedCode = 59999;
    if (c.failingStatus) fake.answers[*c.failingStatus].networkFailure = QStringLiteral("link down");

    const meeting_lookup::LookupResult r = await(meeting_lookup::lookup(fake.lister(), c.code));
    // No meeting is mapped to 0, so one comparison covers hit and miss; the meetings in the cases
    // therefore need ids other than 0.
    EXPECT_EQ(r.meeting ? r.meeting->id : 0, c.foundId);
    EXPECT_EQ(r.failure.has_value(), c.failure);
    EXPECT_EQ(r.refused, c.refused);
    if (c.failure) EXPECT_FALSE(r.failure->isEmpty());
}

const QString kCode = QStringLiteral("123456789");

// In onlyOngoing, meeting 1 carries no code, so finding 2 shows that candidates are chosen by code
// and not by position. In prefixIsNoMatch, eight of the nine digits are not enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeetingLookupTable,
    ::testing::Values(
        LookupCase{"upcomingBeforeOngoing", {meeting(1, st::kScheduled, kStart, kCode)},
                   {meeting(2, st::kInProgress, kStart, kCode)}, {}, {}, {}, kCode, 1, false, false},
        LookupCase{"onlyOngoing", {meeting(1, st::kScheduled, kStart)},
                   {meeting(2, st::kInProgress, kStart, kCode)}, {}, {}, {}, kCode, 2, false, false},
        LookupCase{"endedIsNeverFound", {}, {}, {meeting(3, st::kEnded, kStart, kCode)}, {}, {},
                   kCode, 0, false, false},
        LookupCase{"prefixIsNoMatch", {meeting(1, st::kScheduled, kStart, kCode)}, {}, {}, {}, {},
                   QStringLiteral("12345678"), 0, false, false},
        // A refused or failed request proves nothing about the code.
        LookupCase{"upcomingRefused", {}, {meeting(2, st::kInProgress, kStart, kCode)}, {},
                   st::kScheduled, {}, kCode, 0, true, true},
        LookupCase{"ongoingFails", {}, {meeting(2, st::kInProgress, kStart, kCode)}, {}, {},
                   st::kInProgress, kCode, 0, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// No list is filled, so the upcoming request yields no candidate and the lookup has to go on to
// the ongoing one.
TEST(MeetingLookupTest, AsksForUpcomingThenOngoingOneAfterTheOther) {
    FakeMeetingLister fake;
    await(meeting_lookup::lookup(fake.lister(), kCode));
    // Must be an ASSERT, since the lines below index both calls. Exactly two also means that ended
    // meetings are not asked for.
    ASSERT_EQ(fake.calls.size(), 2);
    EXPECT_EQ(fake.calls[0].status, st::kScheduled);
    EXPECT_EQ(fake.calls[1].status, st::kInProgress);
    EXPECT_EQ(fake.calls[0].pageSize, meeting_lookup::kLookupPageSize);
    EXPECT_EQ(fake.calls[1].pageSize, meeting_lookup::kLookupPageSize);
    // One answer was already out when the second call came in, so the requests do not overlap.
    EXPECT_EQ(fake.calls[1].answeredBefore, 1);
}

}  // namespace meeting_lookup_test
}  // namespace app::testing
