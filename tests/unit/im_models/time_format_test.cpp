/*
 * Checks that times are parsed to UTC, shown in the computer's zone and converted to epoch
 * milliseconds and back.
 */
#include <gtest/gtest.h>

#include "core/utils/time_format.h"
#include "tests/unit/im_models/local_zone.h"

namespace app {
namespace {

TEST(TimeFormat, ParsesToUtcAndFormatsInLocalTime) {
    const testing::LocalZone shanghai("Asia/Shanghai");
    // The spaces around the text are deliberate: parsing must ignore them.
    const auto instant = time_format::parseIso(QStringLiteral(" 2024-03-01T23:30:00Z "));
    ASSERT_TRUE(instant);
    EXPECT_EQ(instant->timeSpec(), Qt::UTC);
    // Local time is eight hours ahead: the next day.
    EXPECT_EQ(time_format::formatLocal(*instant, u"yyyy-MM-dd HH:mm"), "2024-03-02 07:30");
    EXPECT_EQ(time_format::toLocal(*instant).date(), QDate(2024, 3, 2));
    // Text without a zone is local, so 07:30 in Shanghai is 23:30 UTC the day before.
    EXPECT_EQ(time_format::parseIso(QStringLiteral("2024-03-02T07:30:00")), instant);
    EXPECT_FALSE(time_format::parseIso(QStringLiteral("soon")));
    EXPECT_TRUE(time_format::formatLocal(QDateTime(), u"HH:mm").isEmpty());
}

TEST(TimeFormat, EpochMillisecondsRoundTrip) {
    const QDateTime instant(QDate(2024, 3, 1), QTime(10, 0, 0, 250), Qt::UTC);
    // 1709287200 seconds, plus the 250 milliseconds.
    EXPECT_EQ(time_format::toEpochMs(instant), 1709287200250);
    EXPECT_EQ(time_format::fromEpochMs(1709287200250), instant);
    EXPECT_EQ(time_format::fromEpochMs(0).timeSpec(), Qt::UTC);
}

}  // namespace
}  // namespace app
