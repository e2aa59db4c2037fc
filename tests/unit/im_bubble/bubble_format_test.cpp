/*
 * Checks the text helpers of the bubbles: file sizes, clock times and the ranges of mentions.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "features/im/widgets/bubble_format.h"

namespace app::bubble_format {
namespace {

TEST(BubbleFormat, FileSizesSwitchUnitsAtTheBinaryBoundaries) {
    // The unit is chosen before rounding, so 1,048,575 bytes stays in KB and reads "1024.0 KB".
    // The last case adds about a tenth of 1,048,576 to 5 MB.
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},          {1023, "1023 B"},       {1024, "1.0 KB"},         {1536, "1.5 KB"},
        {1048575, "1024.0 KB"}, {1048576, "1.0 MB"}, {5 * 1048576 + 104858, "5.1 MB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatFileSize(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    }
}

TEST(BubbleFormat, TimeIsTheLocalHourAndMinuteWithLeadingZeros) {
    // The 59 seconds are cut off, not rounded up to 09:06.
    const QDateTime local(QDate(2024, 3, 1), QTime(9, 5, 59), Qt::LocalTime);
    EXPECT_EQ(formatTime(local.toUTC()), QStringLiteral("09:05"));
    const QDateTime lateLocal(QDate(2024, 12, 31), QTime(23, 0), Qt::LocalTime);
    EXPECT_EQ(formatTime(lateLocal.toUTC()), QStringLiteral("23:00"));
}

TEST(BubbleFormat, MentionsAreEmphasisedOnlyWhenTheMessageMentionsSomeone) {
    // A range is a start and a length in QString characters, not UTF-8 bytes. In the second case
    // the at sign is at 12 and the mention of two Chinese characters is 3 long.
    const struct {
        const char* text;
        bool hasMentions;
        QList<TextRange> ranges;
    } cases[] = {
        {"hi @bob", false, {}},
        {"hi @bob and @张三!", true, {{3, 4}, {12, 3}}},
        {"mail me at a@b.com", true, {{12, 2}}},  // from the at sign on, up to the dot
        {"@ alone", true, {}},
        {"@@x", true, {{1, 2}}},
        {"@Zoë", true, {{0, 3}}},  // word characters are ASCII letters, digits and "_"
        {"no mention", true, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mentionRanges(QString::fromUtf8(c.text), c.hasMentions), c.ranges) << c.text;
    }
}

}  // namespace
}  // namespace app::bubble_format
