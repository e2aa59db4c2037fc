/*
 * Checks the rules behind the meeting forms without showing a form: whether a draft may be sent,
 * which dates and times a picker offers, how a typed code is cleaned and matched to a meeting, and
 * how a chosen time is written. Tables of cases drive the draft, picker, code and lookup tests,
 * and a case's name becomes part of its test's name. The tests share one process-wide zone, 5:30
 * ahead of UTC, so expected local and UTC times differ by that much.
 */
#include <gtest/gtest.h>

#include <QTimeZone>
#include <ctime>

#include "core/i18n/i18n.h"
#include "features/meeting/widgets/scheduling/create_meeting_checks.h"
#include "features/meeting/widgets/scheduling/meeting_code.h"
#include "features/meeting/widgets/scheduling/meeting_code_lookup.h"
#include "features/meeting/widgets/scheduling/meeting_picker_bounds.h"
#include "features/meeting/widgets/scheduling/meeting_time_tile.h"

namespace app {
namespace {

QDateTime local(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// A zone away from UTC, so that a time shown or built in the wrong zone is visible.
class LocalZone : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("TZ", "Asia/Kolkata");
        tzset();
    }
};
// The variable exists so that the registration runs at start-up, before main. Google Test takes
// ownership of the environment and calls its SetUp before the first test, so the zone holds for
// other suites in the same program too.
const auto* const kZone = ::testing::AddGlobalTestEnvironment(new LocalZone);

// The failure is the key of a message, not its text; no value means the draft passes. Names must
// be unique within the table and made of letters and digits, since they end up in test names.
struct DraftCase {
    const char* name;
    CreateMeetingDraft draft;
    std::optional<QString> failure;
};

class CreateMeetingDraftTest : public ::testing::TestWithParam<DraftCase> {};

TEST_P(CreateMeetingDraftTest, ReportsTheFirstFailingCheck) {
    EXPECT_EQ(GetParam().draft.firstFailure(), GetParam().failure);
}

// Built when used, after the zone is set.
QDateTime startAt() { return local(2026, 3, 7, 9, 5); }

// The checks run in a fixed order: title, start, end, password. TitleBeforeEverythingElse breaks
// several at once and still reports the title; NoStart also lacks its password. An end equal to
// the start is refused, while one 60 seconds later passes. A password of spaces counts as missing,
// and an empty one is fine when the switch is off.
INSTANTIATE_TEST_SUITE_P(
    Checks, CreateMeetingDraftTest,
    ::testing::Values(
        DraftCase{"Complete", {"Weekly", startAt(), std::nullopt, false, ""}, std::nullopt},
        DraftCase{"EndAfterStart", {"Weekly", startAt(), startAt().addSecs(60), true, " pw "}, std::nullopt},
        DraftCase{"TitleEmpty", {"", startAt(), std::nullopt, false, ""}, "meeting.titleRequired"},
        DraftCase{"TitleBlank", {" \t\n", startAt(), std::nullopt, false, ""}, "meeting.titleRequired"},
        DraftCase{"TitleBeforeEverythingElse", {" ", std::nullopt, startAt(), true, ""}, "meeting.titleRequired"},
        DraftCase{"NoStart", {"Weekly", std::nullopt, std::nullopt, true, ""}, "meeting.startTimeRequired"},
        DraftCase{"EndBeforeStart", {"Weekly", startAt(), startAt().addSecs(-3600), false, ""}, "meeting.endBeforeStart"},
        DraftCase{"EndAtStart", {"Weekly", startAt(), startAt(), false, ""}, "meeting.endBeforeStart"},
        DraftCase{"EndBeforeStartBeforePassword", {"Weekly", startAt(), startAt().addDays(-1), true, ""}, "meeting.endBeforeStart"},
        DraftCase{"PasswordOnEmpty", {"Weekly", startAt(), std::nullopt, true, ""}, "meeting.passwordHint"},
        DraftCase{"PasswordOnBlank", {"Weekly", startAt(), std::nullopt, true, "   "}, "meeting.passwordHint"},
        DraftCase{"PasswordOffEmpty", {"Weekly", startAt(), std::nullopt, false, ""}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CreateMeetingDraft, ComparesTheEndWithTheStartAsInstantsAcrossZones) {
    // 09:05 in Kolkata is 03:35 UTC; an end at 03:40 UTC comes after it, one at 03:30 before.
    const CreateMeetingDraft later{"Weekly", startAt(),
                                   QDateTime(QDate(2026, 3, 7), QTime(3, 40), QTimeZone::utc()),
                                   false, ""};
    // Read as bare clock times, 03:40 would come before 09:05 and be refused; it passes because
    // the two are compared as instants.
    EXPECT_EQ(later.firstFailure(), std::nullopt);
    CreateMeetingDraft earlier = later;
    earlier.endAt = QDateTime(QDate(2026, 3, 7), QTime(3, 30), QTimeZone::utc());
    EXPECT_EQ(earlier.firstFailure(), "meeting.endBeforeStart");
}

// The start matters only to the end picker; the start picker's range depends on now alone. The
// expected values are in the order first date, initial date, last date, initial time.
struct BoundsCase {
    const char* name;
    bool endPicker;
    std::optional<QDateTime> start;
    QDateTime now;
    MeetingPickerBounds expected;
};

class MeetingPickerBoundsTest : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(MeetingPickerBoundsTest, OffersTheRangeAndInitialTime) {
    const BoundsCase& c = GetParam();
    const MeetingPickerBounds bounds = c.endPicker
                                           ? MeetingPickerBounds::forEnd(c.start, c.now)
                                           : MeetingPickerBounds::forStart(c.now);
    EXPECT_EQ(bounds.first, c.expected.first);
    EXPECT_EQ(bounds.initial, c.expected.initial);
    EXPECT_EQ(bounds.last, c.expected.last);
    EXPECT_EQ(bounds.initialTime, c.expected.initialTime);
}

// A start may lie up to 365 days after today. An end may lie up to 30 days after the start, or
// after today when no start is chosen: 7 March plus 30 days is 6 April. The end's initial time is
// one hour after that same base, while the start's is now itself. In EndAfterALateStart 23:30
// becomes 00:30 but the initial date stays 31 December: the hour does not carry into the date.
INSTANTIATE_TEST_SUITE_P(
    Pickers, MeetingPickerBoundsTest,
    ::testing::Values(
        BoundsCase{"StartAYearFromToday", false, std::nullopt, local(2026, 3, 7, 14, 20, 33),
                   {QDate(2026, 3, 7), QDate(2026, 3, 7), QDate(2027, 3, 7), QTime(14, 20, 33)}},
        // 365 days, not a calendar year: through a leap day it ends a day early.
        BoundsCase{"StartOverALeapDay", false, std::nullopt, local(2027, 6, 1, 8, 0),
                   {QDate(2027, 6, 1), QDate(2027, 6, 1), QDate(2028, 5, 31), QTime(8, 0)}},
        // Now given in UTC is read in local time: 20:00 UTC is already the next day here.
        BoundsCase{"StartTodayIsLocal", false, std::nullopt,
                   QDateTime(QDate(2026, 3, 7), QTime(20, 0), QTimeZone::utc()),
                   {QDate(2026, 3, 8), QDate(2026, 3, 8), QDate(2027, 3, 8), QTime(1, 30)}},
        BoundsCase{"EndWithoutStartFromToday", true, std::nullopt, local(2026, 3, 7, 14, 20),
                   {QDate(2026, 3, 7), QDate(2026, 3, 7), QDate(2026, 4, 6), QTime(15, 20)}},
        BoundsCase{"EndFromTheStart", true, local(2026, 5, 1, 9, 0), local(2026, 3, 7, 14, 20),
                   {QDate(2026, 5, 1), QDate(2026, 5, 1), QDate(2026, 5, 31), QTime(10, 0)}},
        // An hour after a late start is past midnight.
        BoundsCase{"EndAfterALateStart", true, local(2026, 12, 31, 23, 30), local(2026, 3, 7, 14, 20),
                   {QDate(2026, 12, 31), QDate(2026, 12, 31), QDate(2027, 1, 30), QTime(0, 30)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeetingPickerBounds, CombinesALocalTimeWithoutSeconds) {
    // The 42 seconds must be dropped, and 09:05 less 5:30 gives 03:35 UTC.
    const QDateTime t = MeetingPickerBounds::combine(QDate(2026, 3, 7), QTime(9, 5, 42));
    EXPECT_EQ(t.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(t, local(2026, 3, 7, 9, 5));
    EXPECT_EQ(t.toUTC(), QDateTime(QDate(2026, 3, 7), QTime(3, 35), QTimeZone::utc()));
}

struct CodeCase {
    const char* name;
    QString typed;
    QString cleaned;
};

class MeetingCodeCleanTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(MeetingCodeCleanTest, KeepsOnlyDecimalDigits) {
    EXPECT_EQ(meeting_code::clean(GetParam().typed), GetParam().cleaned);
}

// What is not a digit from 0 to 9 is removed and the rest keeps its order, so a code without such
// digits becomes empty rather than an error.
INSTANTIATE_TEST_SUITE_P(
    Codes, MeetingCodeCleanTest,
    ::testing::Values(CodeCase{"Dashed", "12-34 56", "123456"},
                      CodeCase{"Spaced", " 123 456-789 ", "123456789"},
                      CodeCase{"Letters", "abc", ""},
                      CodeCase{"Empty", "", ""},
                      CodeCase{"Mixed", "No. 4a2\t7", "427"},
                      // Other scripts' digits would never equal the server's code.
                      CodeCase{"FullWidth", QString::fromUtf8("１２３"), ""},
                      CodeCase{"ArabicIndic", QString::fromUtf8("٤٥٦"), ""}),
    [](const auto& info) { return std::string(info.param.name); });

MeetingModel meeting(qint64 id, const QString& code) {
    MeetingModel m;
    m.id = id;
    m.code = code;
    return m;
}

MeetingListReply page(QList<MeetingModel> list) { return {std::move(list), 0, std::nullopt}; }
// A refused list carries no meetings, so a search through it finds nothing and the refusal is left
// to explain why.
MeetingListReply refused(const QString& message) { return {{}, 0, MeetingApiRefusal{500, message}}; }

struct LookupCase {
    const char* name;
    MeetingListReply ongoing;
    MeetingListReply upcoming;
    qint64 foundId;              // 0: none
    std::optional<QString> refusal;
};

class MeetingCodeLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(MeetingCodeLookupTest, FindsTheMeetingOrTellsWhyNot) {
    const MeetingCodeLookup found =
        MeetingCodeLookup::find(GetParam().ongoing, GetParam().upcoming, QStringLiteral("123456"));
    // Zero can stand for no meeting because the cases number their meetings from 1.
    EXPECT_EQ(found.meeting ? found.meeting->id : 0, GetParam().foundId);
    EXPECT_EQ(found.refusal ? std::optional<QString>(found.refusal->message) : std::nullopt,
              GetParam().refusal);
}

// The code must match in full: 1234567 and 12345 are both passed over for 123456. The ongoing list
// comes first, so meeting 2 wins over meeting 3 when both have the code. A refusal is reported
// only when neither list holds the meeting.
INSTANTIATE_TEST_SUITE_P(
    Lookups, MeetingCodeLookupTest,
    ::testing::Values(
        LookupCase{"OngoingBeforeUpcoming", page({meeting(1, "9"), meeting(2, "123456")}),
                   page({meeting(3, "123456")}), 2, std::nullopt},
        LookupCase{"OnlyUpcoming", page({meeting(1, "9")}), page({meeting(3, "123456")}), 3, std::nullopt},
        LookupCase{"NoPrefixMatch", page({meeting(1, "1234567")}), page({meeting(3, "12345")}), 0, std::nullopt},
        LookupCase{"NotFound", page({}), page({}), 0, std::nullopt},
        LookupCase{"OngoingRefused", refused("busy"), page({meeting(3, "9")}), 0, "busy"},
        LookupCase{"UpcomingRefused", page({}), refused("later"), 0, "later"},
        // What was listed still counts when the other list was refused.
        LookupCase{"FoundDespiteARefusal", refused("busy"), page({meeting(3, "123456")}), 3, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MeetingTimeTile, ShowsTheChosenTimeInLocalTimeWithTwoDigitParts) {
    EXPECT_EQ(MeetingTimeTile::textFor(local(2025, 3, 7, 9, 5)), "2025-03-07 09:05");
    // The same instant handed over in UTC still reads as the local time.
    EXPECT_EQ(MeetingTimeTile::textFor(QDateTime(QDate(2025, 3, 7), QTime(3, 35), QTimeZone::utc())),
              "2025-03-07 09:05");
    // Without a time the tile shows its prompt, which the form tests use to tell that nothing was
    // picked.
    EXPECT_EQ(MeetingTimeTile::textFor(std::nullopt), app::tr("meeting.pickTime"));
}

}  // namespace
}  // namespace app
