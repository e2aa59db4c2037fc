/*
 * Fixes both directions of time conversion: parseTime turns a JSON value from the server into an
 * optional QDateTime, and toRFC3339 turns a QDateTime into UTC text. Both tables run with
 * Asia/Shanghai as the local zone, so local times lie a known eight hours ahead of UTC.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>

#include "features/meeting/models/recording_model.h"
#include "features/meeting/services/meeting_api.h"
#include "tests/unit/im_models/local_zone.h"

namespace app {
namespace {

// A local time is resolved with the zone of the process, so the tests set their LocalZone before
// they build a table with this.
QDateTime local(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Server time texts: a zone makes a UTC time, no zone keeps the wall-clock fields as written,
// whatever the computer's own zone is.
TEST(ParseTime, Table) {
    const testing::LocalZone zone("Asia/Shanghai");
    struct Case {
        const char* name;
        QJsonValue value;
        std::optional<QDateTime> expected;
    };
    // 22:07 at -02:00 is 00:07 UTC on the next day, and .5 means 500 ms, not 5. A space may
    // separate date and time but not time and offset. Null, missing and non-string values give no
    // time instead of an exception.
    const Case cases[] = {
        {"space form", "2024-03-05 14:07:00", local(2024, 3, 5, 14, 7)},
        {"T form", "2024-03-05T14:07:00", local(2024, 3, 5, 14, 7)},
        {"Z", "2024-03-05T14:07:00Z", utc(2024, 3, 5, 14, 7)},
        {"offset", "2024-03-05T14:07:00+08:00", utc(2024, 3, 5, 6, 7)},
        {"negative offset", "2024-03-05T22:07:00-02:00", utc(2024, 3, 6, 0, 7)},
        {"milliseconds", "2024-03-05T14:07:00.250Z", utc(2024, 3, 5, 14, 7, 0, 250)},
        {"space form with milliseconds", "2024-03-05 14:07:00.5", local(2024, 3, 5, 14, 7, 0, 500)},
        {"minutes only", "2024-03-05T14:07", local(2024, 3, 5, 14, 7)},
        {"date only", "2024-03-05", local(2024, 3, 5, 0, 0)},
        {"space before the offset", "2024-03-05 14:07:00 +08:00", std::nullopt},
        {"a T keeps the spaces", "2024-03-05T14:07:00 ", std::nullopt},
        {"empty", "", std::nullopt},
        {"not a time", "yesterday", std::nullopt},
        {"month out of range", "2024-13-05 14:07:00", std::nullopt},
        {"null", QJsonValue(QJsonValue::Null), std::nullopt},
        {"missing", QJsonValue(QJsonValue::Undefined), std::nullopt},
        {"number", 123, std::nullopt},
        {"bool", true, std::nullopt},
        {"object", QJsonObject{{"t", "2024-03-05"}}, std::nullopt},
        {"array", QJsonArray{"2024-03-05"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QDateTime> got = RecordingModel::parseTime(c.value);
        // The assertion ends the test on a mismatch, so past the next line both sides hold a value
        // and may be dereferenced.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (!got) continue;
        // Comparing whole QDateTimes would accept local 14:07 for 06:07 UTC, the same instant.
        // Spec, date and time are therefore compared one by one.
        EXPECT_EQ(got->timeSpec(), c.expected->timeSpec());
        EXPECT_EQ(got->date(), c.expected->date());
        EXPECT_EQ(got->time(), c.expected->time());
    }
}

TEST(ToRFC3339, Table) {
    const testing::LocalZone zone("Asia/Shanghai");
    struct Case {
        const char* name;
        QDateTime time;
        const char* expected;
    };
    // 07:30 in Shanghai on 1 March is 23:30 UTC the day before, 29 February in the leap year 2024.
    // Berlin is two hours ahead in July, so 09:00 becomes 07:00. Milliseconds take three digits,
    // so 7 is written .007 and none is .000.
    const Case cases[] = {
        {"UTC+8 offset", QDateTime(QDate(2024, 1, 2), QTime(11, 4, 5), Qt::OffsetFromUTC, 8 * 3600),
         "2024-01-02T03:04:05.000Z"},
        {"local time (Shanghai)", local(2024, 1, 2, 11, 4, 5), "2024-01-02T03:04:05.000Z"},
        {"crosses midnight backwards", local(2024, 3, 1, 7, 30), "2024-02-29T23:30:00.000Z"},
        {"UTC keeps milliseconds", utc(2024, 12, 31, 23, 59, 59, 7), "2024-12-31T23:59:59.007Z"},
        {"named zone", QDateTime(QDate(2024, 7, 1), QTime(9, 0), QTimeZone("Europe/Berlin")),
         "2024-07-01T07:00:00.000Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MeetingApi::toRFC3339(c.time), QString::fromLatin1(c.expected));
    }
}

}  // namespace
}  // namespace app
