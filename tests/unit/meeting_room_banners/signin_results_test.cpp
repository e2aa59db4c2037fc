/*
 * Checks the logic behind the sign-in results without opening a page: how the time of a sign-in is
 * shown, how a room is split into those who signed in and those who did not, and how a name is
 * read from an entry. The first two run from tables, the time table under a time zone set for each
 * row.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <ctime>

#include "features/meeting/widgets/signin/signin_results.h"
#include "features/meeting/widgets/signin/signin_results_sheet.h"

namespace app::testing {
namespace {

// Runs a test on a computer whose clock is in |zone|, then puts the zone back.
class LocalZone {
public:
    // The old value is read before it is overwritten. An unset variable and an empty one both read
    // as empty, so had_ keeps them apart for the way back. tzset() makes the C library take up the
    // new zone.
    explicit LocalZone(const char* zone) : before_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    // Unsets the variable if there was none before, so later tests in the process see the zone
    // they would have had.
    ~LocalZone() {
        if (had_)
            qputenv("TZ", before_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray before_;
    bool had_;
};

struct TimeCase {
    const char* name;
    const char* zone;
    QJsonValue value;
    const char* shown;
};

class FmtTimeTest : public ::testing::TestWithParam<TimeCase> {};

// A time with a zone is converted, one without is shown as it stands, and anything unreadable
// gives dashes. For example, 23:30 at +08:00 is 15:30 UTC and so 17:30 in Berlin in May.
TEST_P(FmtTimeTest, ShowsTheTimeOnThisComputersClock) {
    const TimeCase& c = GetParam();
    // Has to outlive the call below; the old zone returns when the test ends.
    LocalZone zone(c.zone);
    EXPECT_EQ(SigninResultsSheet::fmtTime(c.value), QString::fromUtf8(c.shown));
}

// Shanghai is UTC+8 all year, Berlin is UTC+2 in May.
INSTANTIATE_TEST_SUITE_P(
    Times, FmtTimeTest,
    ::testing::Values(
        TimeCase{"naive_utc", "UTC", QStringLiteral("2024-05-01 09:05:00"), "09:05"},
        TimeCase{"naive_shanghai", "Asia/Shanghai", QStringLiteral("2024-05-01 09:05:00"), "09:05"},
        TimeCase{"z_utc", "UTC", QStringLiteral("2024-05-01T09:05:00Z"), "09:05"},
        TimeCase{"z_shanghai", "Asia/Shanghai", QStringLiteral("2024-05-01T09:05:00Z"), "17:05"},
        TimeCase{"z_fraction_shanghai", "Asia/Shanghai", QStringLiteral("2024-05-01T09:05:00.250Z"), "17:05"},
        TimeCase{"offset_utc", "UTC", QStringLiteral("2024-05-01T09:05:00+08:00"), "01:05"},
        TimeCase{"offset_shanghai", "Asia/Shanghai", QStringLiteral("2024-05-01T09:05:00+08:00"), "09:05"},
        TimeCase{"offset_berlin", "Europe/Berlin", QStringLiteral("2024-05-01T23:30:00+08:00"), "17:30"},
        TimeCase{"empty", "UTC", QStringLiteral(""), "--:--"},
        TimeCase{"words", "UTC", QStringLiteral("yesterday"), "--:--"},
        TimeCase{"bad_month", "UTC", QStringLiteral("2024-13-01T09:05:00"), "--:--"},
        TimeCase{"number", "UTC", QJsonValue(1714554300), "--:--"},
        TimeCase{"null", "UTC", QJsonValue(), "--:--"},
        TimeCase{"missing", "UTC", QJsonValue(QJsonValue::Undefined), "--:--"}),
    [](const auto& info) { return std::string(info.param.name); });

// Text that does not parse as a JSON object gives an empty object, not an error.
QJsonObject signin(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

ParticipantModel member(qint64 id, const char* name, int role = meeting_role::kViewer) {
    ParticipantModel p;
    p.userId = id;
    p.name = QString::fromUtf8(name);
    p.role = role;
    return p;
}

// |signedCount| counts entries, not members present, so it can exceed the size of the room:
// "signed_and_left" has 2 sign-ins and 1 member.
struct SplitCase {
    const char* name;
    QList<QJsonObject> signins;
    QList<ParticipantModel> members;
    int signedCount;
    QList<qint64> unsignedIds;
};

class SigninSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SigninSplitTest, SplitsTheRoomBySignIns) {
    const SplitCase& c = GetParam();
    const signin_results::Split split = signin_results::split(c.signins, c.members);
    EXPECT_EQ(split.signedIn.size(), c.signedCount);
    // Compared as a list, so the members who did not sign in must also keep the order of the room.
    QList<qint64> ids;
    for (const ParticipantModel& p : split.notSignedIn) ids.append(p.userId);
    EXPECT_EQ(ids, c.unsignedIds);
}

// In the last row both entries count as sign-ins. The one without an id matches member 0, so only
// member 3 is left over.
INSTANTIATE_TEST_SUITE_P(
    Rooms, SigninSplitTest,
    ::testing::Values(
        SplitCase{"none_signed", {}, {member(1, "A"), member(2, "B")}, 0, {1, 2}},
        SplitCase{"one_of_three",
                  {signin(R"({"user_id":2,"user":{"name":"B"},"signed_at":"x"})")},
                  {member(1, "A", meeting_role::kHost), member(2, "B"), member(3, "C")},
                  1,
                  {1, 3}},
        // A member who signed in and left counts among the sign-ins only.
        SplitCase{"signed_and_left",
                  {signin(R"({"user_id":4})"), signin(R"({"user_id":1})")},
                  {member(1, "A")},
                  2,
                  {}},
        // Ids arrive as any JSON number; the fraction goes.
        SplitCase{"fractional_id", {signin(R"({"user_id":3.0})")}, {member(3, "C")}, 1, {}},
        // A text id is no number: nobody is matched by it, and a missing id is 0.
        SplitCase{"text_and_missing_ids",
                  {signin(R"({"user_id":"3"})"), signin(R"({})")},
                  {member(3, "C"), member(0, "")},
                  2,
                  {3}}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing user, a user that is not an object and a name that is not text all give an empty name,
// never a converted value such as "7".
TEST(SigninNameTest, TakesTheUsersNameOrNothing) {
    EXPECT_EQ(signin_results::nameOf(signin(R"({"user":{"name":"Lin"}})")), "Lin");
    EXPECT_EQ(signin_results::nameOf(signin(R"({"user_id":3})")), "");
    EXPECT_EQ(signin_results::nameOf(signin(R"({"user":"Lin"})")), "");
    EXPECT_EQ(signin_results::nameOf(signin(R"({"user":{"name":7}})")), "");
}

}  // namespace
}  // namespace app::testing
